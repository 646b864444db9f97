import { Check, Copy, Eye, EyeOff } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '../../foundation/i18n';
import { palette } from '../../foundation/palette';

export const COPIED_MS = 1500;

// Copies through the clipboard API, else through a hidden text field and the page's copy command.
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (error) {
    console.warn('[SecretInput] clipboard write failed:', error instanceof Error ? error.name : 'error');
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.setAttribute('aria-hidden', 'true');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  field.style.pointerEvents = 'none';
  document.body.appendChild(field);
  try {
    field.select();
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    field.value = '';
    field.remove();
  }
}

// A single-line field for a secret: masked unless shown, never suggested, spell-checked or capitalised.
export function SecretInput(props: {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  className?: string;
  ariaLabel?: string;
}) {
  const { t } = useTranslation();
  const [shown, setShown] = useState(false);
  const [copyState, setCopyState] = useState<'idle' | 'copied' | 'failed'>('idle');
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const copy = async () => {
    const ok = await copyText(props.value);
    if (timer.current) clearTimeout(timer.current);
    setCopyState(ok ? 'copied' : 'failed');
    timer.current = setTimeout(() => setCopyState('idle'), COPIED_MS);
  };

  const copyLabel = copyState === 'copied' ? t('keyField.copied') : t('keyField.copy');
  const toggleLabel = shown ? t('keyField.hide') : t('keyField.show');
  return (
    <div className={props.className ?? ''}>
      <div className="relative">
        <input
          type={shown ? 'text' : 'password'}
          value={props.value}
          onChange={(e) => props.onChange(e.target.value)}
          placeholder={props.placeholder}
          aria-label={props.ariaLabel}
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          data-lpignore="true"
          className={`w-full rounded-md border bg-transparent py-2 pl-3 pr-16 font-mono text-sm ${palette.border}`}
        />
        <div className="absolute inset-y-0 right-1 flex items-center gap-0.5">
          <button
            type="button"
            title={toggleLabel}
            aria-label={toggleLabel}
            onClick={() => setShown((s) => !s)}
            className="rounded p-1 hover:bg-black/5 dark:hover:bg-white/10"
          >
            {shown ? <EyeOff className="h-4 w-4" aria-hidden /> : <Eye className="h-4 w-4" aria-hidden />}
          </button>
          <button
            type="button"
            title={copyLabel}
            aria-label={copyLabel}
            disabled={props.value === ''}
            onClick={() => void copy()}
            className="rounded p-1 hover:bg-black/5 disabled:opacity-40 dark:hover:bg-white/10"
          >
            {copyState === 'copied' ? (
              <Check className={`h-4 w-4 ${palette.success}`} aria-hidden />
            ) : (
              <Copy className="h-4 w-4" aria-hidden />
            )}
          </button>
        </div>
      </div>
      {copyState === 'failed' && (
        <p className={`mt-1 text-xs ${palette.danger}`} role="status">
          {t('keyField.copyFailed')}
        </p>
      )}
    </div>
  );
}
