// The composer at the foot of the chat: text box, send and stop, attachments, pasted paths and the notice
// of a saved answer. The road of a request lives in `composer.ts`; this view forwards to it.
import { AlertTriangle, Check, Paperclip, Send, Square, X } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ClipboardEvent,
  type DragEvent,
  type KeyboardEvent,
} from 'react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { useChatStore } from '../foundation/chatStore';
import { readPastedTextFile } from './attachments';
import { Composer, type ChatAttachment, type SaveNotice } from './composer';
import { attachmentName, extractPosixPaths, pastedRemainder } from './savePaths';

export interface InputBarProps {
  attachedFiles?: ChatAttachment[];
  onClearAttachedFiles?: () => void;
  onRemoveAttachedFile?: (index: number) => void;
  onAttachFiles?: (files: File[]) => void;
  onAttachContent?: (files: ChatAttachment[]) => void;
  // Puts a prompt prefix in front of the text (the chat view's prefix menu calls it).
  prefixRef?: { current: ((prefix: string) => void) | null };
}

const MAX_HEIGHT_PX = 120;

// The text box takes its content's height, at most MAX_HEIGHT_PX. It sits in a holder whose size is
// set from here and whose layout is contained, so measuring the text (which needs a layout) and typing
// lay out the holder alone, not the chat around it; the chat is laid out again only when the height
// actually changes. Text added at the end is measured as it stands (a box at least as tall as its
// content reports its own height); any other change is measured with the box at one row.
function fitHeight(box: HTMLTextAreaElement, holder: HTMLElement, appended: boolean): void {
  let content = box.scrollHeight;
  if (!appended) {
    box.style.height = 'auto';
    content = box.scrollHeight;
    box.style.height = '';
  }
  const height = `${Math.min(content, MAX_HEIGHT_PX)}px`;
  if (holder.style.height !== height) holder.style.height = height;
}

// The text lives in the box itself, not in React's state: a key re-renders nothing, and the only figure
// derived from the text (whether there is any, for the send button) changes state only when it flips.
// The height is fitted once in the frame after a change, before that frame is drawn, so a burst of keys
// costs one measurement a frame instead of one layout a key.
function useComposerText() {
  const box = useRef<HTMLTextAreaElement>(null);
  const holder = useRef<HTMLDivElement>(null);
  const [hasText, setHasText] = useState(false);
  const state = useRef({ hasText: false, fitted: '', frame: 0 });

  const changed = useCallback((text: string) => {
    const s = state.current;
    const nonBlank = text.trim() !== '';
    if (nonBlank !== s.hasText) {
      s.hasText = nonBlank;
      setHasText(nonBlank);
    }
    if (s.frame) return;
    s.frame = requestAnimationFrame(() => {
      s.frame = 0;
      if (!box.current || !holder.current) return;
      const now = box.current.value;
      fitHeight(box.current, holder.current, s.fitted !== '' && now.startsWith(s.fitted));
      s.fitted = now;
    });
  }, []);
  // The empty box's height is set before the first frame, as every later one is.
  useLayoutEffect(() => {
    if (box.current && holder.current) fitHeight(box.current, holder.current, false);
    const s = state.current;
    return () => cancelAnimationFrame(s.frame);
  }, []);

  // Puts a text into the box (a seed prompt, a prefix, the box emptied by a send, a paste's remainder).
  const setText = useCallback(
    (next: string | ((current: string) => string)) => {
      if (!box.current) return;
      const text = typeof next === 'string' ? next : next(box.current.value);
      if (box.current.value !== text) box.current.value = text;
      changed(text);
    },
    [changed],
  );
  return { box, holder, hasText, setText, changed };
}

export function InputBar({
  attachedFiles = [],
  onClearAttachedFiles = () => {},
  onRemoveAttachedFile = () => {},
  onAttachFiles = () => {},
  onAttachContent = () => {},
  prefixRef,
}: InputBarProps) {
  const { t } = useTranslation();
  const { box: textArea, holder: textHolder, hasText, setText, changed } = useComposerText();
  const [reading, setReading] = useState(false);
  const [dropHighlight, setDropHighlight] = useState(false);
  const [notice, setNotice] = useState<SaveNotice | null>(null);
  const [overwrite, setOverwrite] = useState<{ path: string; answer: (ok: boolean) => void } | null>(null);
  const filePicker = useRef<HTMLInputElement>(null);
  const isLoading = useChatStore((s) => s.isLoading);
  const buyCreditsShown = useSettingsStore((s) => s.showBuyCreditsModal);
  const attachedRef = useRef(attachedFiles);
  const clearRef = useRef(onClearAttachedFiles);
  useEffect(() => {
    attachedRef.current = attachedFiles;
    clearRef.current = onClearAttachedFiles;
  });

  const [composer] = useState(() => new Composer());
  useEffect(() => {
    composer.attach({
      clearInput: () => setText(''),
      clearAttachedFiles: () => clearRef.current(),
      setSaveNotice: setNotice,
      confirmOverwrite: (path) => new Promise<boolean>((answer) => setOverwrite({ path, answer })),
    });
    return () => composer.dispose();
  }, [composer, setText]);

  const send = (text: string) => void composer.send(text, attachedRef.current);

  // A prompt handed over by another screen goes into the box; one that asked for it is then sent.
  useEffect(() => {
    const take = () => {
      const seed = useChatStore.getState().pendingSeedPrompt;
      if (!seed) return;
      setText(seed.text);
      useChatStore.getState().setPendingSeedPrompt(null);
      if (seed.autoSend) void composer.send(seed.text, attachedRef.current);
    };
    void Promise.resolve().then(take);
    return useChatStore.subscribe((state, previous) => {
      if (state.pendingSeedPrompt && state.pendingSeedPrompt !== previous.pendingSeedPrompt) take();
    });
  }, [composer, setText]);

  useEffect(() => {
    if (!prefixRef) return;
    prefixRef.current = (prefix) => {
      setText((current) => prefix + current);
      textArea.current?.focus();
    };
    return () => {
      prefixRef.current = null;
    };
  }, [prefixRef, setText, textArea]);

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      send(e.currentTarget.value);
    }
  };

  const onPaste = async (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const text = e.clipboardData.getData('text/plain');
    if (!text) return;
    const paths = extractPosixPaths(text);
    if (paths.length === 0) return;
    e.preventDefault();
    const box = e.currentTarget;
    const [start, end] = [box.selectionStart ?? box.value.length, box.selectionEnd ?? box.value.length];
    setReading(true);
    try {
      const read: ChatAttachment[] = [];
      const readPaths: string[] = [];
      for (const path of paths) {
        try {
          read.push({ name: attachmentName(path), content: await readPastedTextFile(path) });
          readPaths.push(path);
        } catch (error) {
          console.warn('[InputBar] paste-path read failed:', path, error);
        }
      }
      const rest = pastedRemainder(text, readPaths);
      if (rest) setText((current) => current.slice(0, start) + rest + current.slice(end));
      if (read.length > 0) onAttachContent(read);
    } finally {
      setReading(false);
    }
  };

  const hasFiles = (e: DragEvent) => Array.from(e.dataTransfer.types).includes('Files');
  const noticeColour =
    notice?.state === 'ok'
      ? 'text-corvina-success'
      : notice?.state === 'err'
        ? 'text-corvina-danger'
        : 'text-corvina-accent';

  return (
    <div className="flex flex-col gap-2 p-3" data-testid="input-bar">
      {notice && (
        <div className={`flex items-center gap-2 text-sm ${noticeColour}`} role="status">
          {notice.state === 'ok' ? <Check size={16} /> : <AlertTriangle size={16} />}
          <span>{notice.text}</span>
          <button type="button" aria-label="dismiss" onClick={() => composer.dismissNotice()}>
            <X size={14} />
          </button>
        </div>
      )}
      {attachedFiles.length > 0 && (
        <div className="flex flex-wrap gap-1">
          {attachedFiles.map((file, index) => (
            <span key={`${file.name}-${index}`} className="flex items-center gap-1 rounded border px-2 text-xs">
              {file.name}
              <button type="button" aria-label={t('chat.removeFile')} onClick={() => onRemoveAttachedFile(index)}>
                <X size={12} />
              </button>
            </span>
          ))}
        </div>
      )}
      <div
        className={`flex items-end gap-2 rounded border p-2 ${dropHighlight ? 'ring-2' : ''}`}
        onDragOver={(e) => {
          if (!hasFiles(e)) return;
          e.preventDefault();
          setDropHighlight(true);
        }}
        onDragLeave={(e) => {
          if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setDropHighlight(false);
        }}
        onDrop={(e) => {
          if (!hasFiles(e)) return;
          e.preventDefault();
          e.stopPropagation();
          setDropHighlight(false);
          const files = Array.from(e.dataTransfer.files);
          if (files.length > 0) onAttachFiles(files);
        }}
      >
        <button
          type="button"
          aria-label={t('chat.attachFile')}
          disabled={isLoading}
          onClick={() => filePicker.current?.click()}
        >
          <Paperclip size={18} />
        </button>
        <input
          ref={filePicker}
          type="file"
          multiple
          hidden
          onChange={(e) => {
            const files = Array.from(e.target.files ?? []);
            if (files.length > 0) onAttachFiles(files);
            e.target.value = '';
          }}
        />
        <div ref={textHolder} className="min-w-0 flex-1" style={{ contain: 'strict' }}>
          <textarea
            ref={textArea}
            rows={1}
            className="block h-full w-full resize-none bg-transparent outline-none"
            disabled={isLoading || reading}
            placeholder={reading ? t('chat.pastePathReading') : t('chat.placeholder')}
            onChange={(e) => changed(e.target.value)}
            onKeyDown={onKeyDown}
            onPaste={(e) => void onPaste(e)}
          />
        </div>
        {isLoading ? (
          <button type="button" aria-label={t('chat.stopGeneration')} onClick={() => composer.stop()}>
            <Square size={18} />
          </button>
        ) : (
          <button
            type="button"
            aria-label={t('chat.send')}
            disabled={!hasText || buyCreditsShown}
            onClick={() => send(textArea.current?.value ?? '')}
          >
            <Send size={18} />
          </button>
        )}
      </div>
      {overwrite && (
        <div role="dialog" aria-modal="true" aria-labelledby="overwrite-title" className="rounded border p-3">
          <h2 id="overwrite-title" className="font-semibold">
            {t('chat.overwriteTitle')}
          </h2>
          <p>{t('chat.overwriteBody').replace('${path}', overwrite.path)}</p>
          <div className="flex justify-end gap-2">
            <button
              type="button"
              onClick={() => {
                overwrite.answer(false);
                setOverwrite(null);
              }}
            >
              {t('chat.overwriteCancel')}
            </button>
            <button
              type="button"
              onClick={() => {
                overwrite.answer(true);
                setOverwrite(null);
              }}
            >
              {t('chat.overwriteConfirm')}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
