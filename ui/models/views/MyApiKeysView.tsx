import { AlertTriangle, CheckCircle2, KeyRound, RefreshCw, RotateCw, Trash2, XCircle } from 'lucide-react';
import { Fragment, useCallback, useEffect, useState } from 'react';
import { useTranslation } from '../../foundation/i18n';
import {
  createRemoteProviderKey,
  deleteRemoteProviderKey,
  fetchRemoteProviderKeys,
  testRemoteProviderKey,
  updateRemoteProviderKey,
  type RemoteProviderKey,
} from '../../account';
import { useSettingsStore } from '../../foundation/settingsStore';
import { fetchAllowedModelsRich, groupByProvider, type ProviderGroup } from '../providersApi';
import { palette } from '../../foundation/palette';
import { Spinner } from './providerBadges';
import { SecretInput } from './SecretInput';
import { fillText, shortKeyPrefix } from './texts';

export const PROVIDER_DISPLAY_NAMES: Record<string, string> = {
  openai: 'OpenAI',
  anthropic: 'Anthropic',
  google: 'Google',
  xai: 'xAI',
  groq: 'Groq',
  cohere: 'Cohere',
};

// The vendors' published key prefixes. Anthropic's begins with OpenAI's, so it is tested first;
// Google's is compared in its own letter case.
const PREFIX_TESTS: [string, (key: string) => boolean][] = [
  ['anthropic', (k) => k.toLowerCase().startsWith('sk-ant-')],
  ['openai', (k) => k.toLowerCase().startsWith('sk-')],
  ['google', (k) => k.startsWith('AIza')],
  ['xai', (k) => k.toLowerCase().startsWith('xai-')],
  ['groq', (k) => k.toLowerCase().startsWith('gsk_')],
  ['cohere', (k) => k.toLowerCase().startsWith('co-')],
];

export function detectProviderFromKeyPrefix(text: string): string | null {
  const key = text.trim();
  if (!key) return null;
  return PREFIX_TESTS.find(([, test]) => test(key))?.[0] ?? null;
}

const KEY_PLACEHOLDER = 'sk-... / sk-ant-... / AIza... / xai-...';

interface ActionMessage {
  provider: string;
  kind: 'ok' | 'err';
  text: string;
}

export function ProviderKeyRow(props: {
  record: RemoteProviderKey;
  providerName: string;
  busy: boolean;
  message: ActionMessage | null;
  onTest: () => void;
  onToggle: () => void;
  onDelete: () => void;
}) {
  const { t } = useTranslation();
  const { record } = props;
  const pill = 'inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs';
  let status;
  if (!record.active)
    status = <span className={`${pill} ${palette.neutralTint}`}>{t('myApiKeys.statusInactive')}</span>;
  else if (record.lastTestStatus === 'ok') {
    status = (
      <span className={`${pill} ${palette.success}`}>
        <CheckCircle2 className="h-3.5 w-3.5" aria-hidden />
        {t('myApiKeys.statusOk')}
      </span>
    );
  } else if (record.lastTestStatus === 'invalid') {
    status = (
      <span className={`${pill} ${palette.danger}`}>
        <XCircle className="h-3.5 w-3.5" aria-hidden />
        {t('myApiKeys.statusInvalid')}
      </span>
    );
  } else status = <span className={`${pill} ${palette.neutralTint}`}>{t('myApiKeys.statusUntested')}</span>;
  const iconButton = 'rounded p-1.5 hover:bg-black/5 disabled:opacity-40 dark:hover:bg-white/10';
  return (
    <>
      <tr className={`border-t ${palette.border}`} data-provider={record.provider}>
        <td className="px-3 py-2 font-medium">{props.providerName}</td>
        <td className="px-3 py-2 font-mono text-xs">{shortKeyPrefix(record.keyPrefix)}</td>
        <td className="px-3 py-2">{status}</td>
        <td className={`px-3 py-2 font-mono text-xs ${palette.muted}`}>
          {record.lastTestedAt ? new Date(record.lastTestedAt).toLocaleString() : '—'}
        </td>
        <td className="px-3 py-2 text-right">
          <div className="inline-flex gap-1">
            <button
              type="button"
              title={t('myApiKeys.actionTest')}
              aria-label={t('myApiKeys.actionTest')}
              disabled={props.busy}
              onClick={props.onTest}
              className={iconButton}
            >
              {props.busy ? (
                <RefreshCw className="h-4 w-4 animate-spin" aria-hidden />
              ) : (
                <CheckCircle2 className="h-4 w-4" aria-hidden />
              )}
            </button>
            <button
              type="button"
              title={record.active ? t('myApiKeys.actionDeactivate') : t('myApiKeys.actionActivate')}
              aria-label={record.active ? t('myApiKeys.actionDeactivate') : t('myApiKeys.actionActivate')}
              disabled={props.busy}
              onClick={props.onToggle}
              className={iconButton}
            >
              <RotateCw className="h-4 w-4" aria-hidden />
            </button>
            <button
              type="button"
              title={t('myApiKeys.actionDelete')}
              aria-label={t('myApiKeys.actionDelete')}
              disabled={props.busy}
              onClick={props.onDelete}
              className={iconButton}
            >
              <Trash2 className={`h-4 w-4 ${palette.danger}`} aria-hidden />
            </button>
          </div>
        </td>
      </tr>
      {props.message && props.message.provider === record.provider && (
        <tr>
          <td
            colSpan={5}
            className={`px-3 pb-2 text-xs ${props.message.kind === 'ok' ? palette.success : palette.danger}`}
            role="status"
          >
            {props.message.text}
          </td>
        </tr>
      )}
    </>
  );
}

export function MyApiKeysView() {
  const { t } = useTranslation();
  const [records, setRecords] = useState<RemoteProviderKey[] | null>(null);
  const [groups, setGroups] = useState<ProviderGroup[] | null>(null);
  const [loading, setLoading] = useState(true);
  const [refreshing, setRefreshing] = useState(false);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState<string | null>(null);
  const [message, setMessage] = useState<ActionMessage | null>(null);
  const [typed, setTyped] = useState('');
  const [saving, setSaving] = useState(false);
  const [inlineError, setInlineError] = useState('');

  const fetchLists = useCallback(async (force: boolean) => {
    const outcome = await Promise.all([fetchRemoteProviderKeys(), fetchAllowedModelsRich(force)]).then(
      ([list, rich]) => ({ list, rich, failure: null }),
      (failure: unknown) => ({ list: null, rich: null, failure }),
    );
    if (outcome.failure === null) {
      setRecords(outcome.list ?? []);
      setGroups(outcome.rich ? groupByProvider(outcome.rich.models) : null);
    } else setError(outcome.failure instanceof Error ? outcome.failure.message : String(outcome.failure));
    setLoading(false);
    setRefreshing(false);
  }, []);

  // A reload without force shows the spinner in place of the screen; with force only the button spins.
  const load = useCallback(
    async (force: boolean) => {
      if (force) setRefreshing(true);
      else setLoading(true);
      setError('');
      await fetchLists(force);
    },
    [fetchLists],
  );

  // Loads once at mount; changes and the refresh button load again. Its state is set only after the
  // awaited answers arrive.
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void fetchLists(false);
  }, [fetchLists]);

  const displayName = (provider: string) =>
    groups?.find((g) => g.provider_id === provider)?.provider_name || PROVIDER_DISPLAY_NAMES[provider] || provider;

  const trimmed = typed.trim();
  const detected = detectProviderFromKeyPrefix(trimmed);
  // The account has been written; the store mirrors it without writing the account a second time.
  const local = { accountWrite: false } as const;

  const save = async () => {
    setInlineError('');
    const provider = detectProviderFromKeyPrefix(trimmed);
    if (!provider) {
      setInlineError(t('myApiKeys.detectUnknown'));
      return;
    }
    setSaving(true);
    try {
      const store = useSettingsStore.getState();
      const existing = (records ?? []).some((r) => r.provider === provider);
      const answer = existing
        ? await updateRemoteProviderKey(provider, { key: trimmed, active: true })
        : await createRemoteProviderKey(provider, trimmed);
      if (!answer) {
        setInlineError(t('myApiKeys.errorSave'));
        return;
      }
      const options = { ...local, active: answer.active };
      if (existing && store.providerKeys.some((k) => k.provider === provider)) {
        store.updateProviderKey(provider, trimmed, options);
      } else store.addProviderKey(provider, trimmed, options);
      setTyped('');
      await load(false);
    } catch {
      setInlineError(t('myApiKeys.errorSave'));
    } finally {
      setSaving(false);
    }
  };

  const runRowAction = async (provider: string, action: () => Promise<void>) => {
    setBusy(provider);
    setMessage(null);
    try {
      await action();
    } finally {
      setBusy((current) => (current === provider ? null : current));
    }
  };

  const test = (record: RemoteProviderKey) =>
    runRowAction(record.provider, async () => {
      const result = await testRemoteProviderKey(record.provider).catch(() => null);
      if (result?.ok) {
        setMessage({ provider: record.provider, kind: 'ok', text: t('myApiKeys.testOk') });
        await load(false);
      } else {
        setMessage({ provider: record.provider, kind: 'err', text: result?.message || t('myApiKeys.errorTest') });
      }
    });

  const toggle = (record: RemoteProviderKey) =>
    runRowAction(record.provider, async () => {
      const answer = await updateRemoteProviderKey(record.provider, { active: !record.active }).catch(() => null);
      if (!answer) {
        setMessage({ provider: record.provider, kind: 'err', text: t('myApiKeys.errorToggle') });
        return;
      }
      useSettingsStore.getState().toggleProviderKeyActive(record.provider, { ...local, active: answer.active });
      await load(false);
    });

  const remove = (record: RemoteProviderKey) => {
    if (!window.confirm(fillText(t('myApiKeys.deleteConfirm'), { provider: displayName(record.provider) }))) return;
    void runRowAction(record.provider, async () => {
      const done = await deleteRemoteProviderKey(record.provider).catch(() => false);
      if (!done) {
        setMessage({ provider: record.provider, kind: 'err', text: t('myApiKeys.errorDelete') });
        return;
      }
      useSettingsStore.getState().removeProviderKey(record.provider, local);
      await load(false);
    });
  };

  if (loading) return <Spinner />;

  return (
    <div className="mx-auto max-w-5xl space-y-5 p-6" data-testid="my-api-keys">
      <div className="flex items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold">{t('myApiKeys.title')}</h1>
          <p className={`mt-1 text-sm ${palette.muted}`}>{t('myApiKeys.subtitle')}</p>
        </div>
        <button
          type="button"
          title={t('common.refresh')}
          aria-label={t('common.refresh')}
          disabled={refreshing}
          onClick={() => void load(true)}
          className={`rounded-md border p-2 disabled:opacity-50 ${palette.border}`}
        >
          <RefreshCw className={`h-4 w-4 ${refreshing ? 'animate-spin' : ''}`} aria-hidden />
        </button>
      </div>
      {error && (
        <div
          className="flex items-center gap-2 rounded-md border border-corvina-danger/40 bg-corvina-danger/10 p-3 text-sm text-corvina-danger"
          role="alert"
        >
          <AlertTriangle className="h-4 w-4" aria-hidden />
          {error}
        </div>
      )}
      {!records || records.length === 0 ? (
        <div className={`rounded-xl border-2 border-dashed p-8 text-center ${palette.border}`}>
          <KeyRound className={`mx-auto h-8 w-8 ${palette.muted}`} aria-hidden />
          <h2 className="mt-3 font-semibold">{t('myApiKeys.emptyTitle')}</h2>
          <p className={`mx-auto mt-1 max-w-xl text-sm ${palette.muted}`}>{t('myApiKeys.emptyBody')}</p>
        </div>
      ) : (
        <table className={`w-full rounded-lg border text-sm ${palette.border}`}>
          <thead className={`text-left text-xs uppercase ${palette.muted}`}>
            <tr>
              <th className="px-3 py-2">{t('myApiKeys.colProvider')}</th>
              <th className="px-3 py-2">{t('myApiKeys.colPrefix')}</th>
              <th className="px-3 py-2">{t('myApiKeys.colStatus')}</th>
              <th className="px-3 py-2">{t('myApiKeys.colLastTested')}</th>
              <th className="px-3 py-2 text-right">{t('myApiKeys.colActions')}</th>
            </tr>
          </thead>
          <tbody>
            {records.map((record, index) => (
              <Fragment key={`${record.provider}:${index}`}>
                <ProviderKeyRow
                  record={record}
                  providerName={displayName(record.provider)}
                  busy={busy === record.provider}
                  message={message}
                  onTest={() => void test(record)}
                  onToggle={() => void toggle(record)}
                  onDelete={() => remove(record)}
                />
              </Fragment>
            ))}
          </tbody>
        </table>
      )}
      <section className={`space-y-2 rounded-xl border p-5 ${palette.border}`}>
        <h2 className="font-semibold">{t('myApiKeys.addHeader')}</h2>
        <p className={`text-sm ${palette.muted}`}>{t('myApiKeys.addBody')}</p>
        <SecretInput
          value={typed}
          onChange={(value) => {
            setTyped(value);
            setInlineError('');
          }}
          placeholder={KEY_PLACEHOLDER}
          ariaLabel={t('myApiKeys.modalKey')}
        />
        {trimmed !== '' &&
          (detected ? (
            <p className={`flex items-center gap-1.5 text-sm ${palette.success}`}>
              <CheckCircle2 className="h-4 w-4" aria-hidden />
              {fillText(t('myApiKeys.detectOk'), { provider: displayName(detected) })}
            </p>
          ) : (
            <p className={`flex items-center gap-1.5 text-sm ${palette.warning}`}>
              <AlertTriangle className="h-4 w-4" aria-hidden />
              {t('myApiKeys.detectUnknown')}
            </p>
          ))}
        {inlineError && (
          <p className={`text-sm ${palette.danger}`} role="alert">
            {inlineError}
          </p>
        )}
        <button
          type="button"
          disabled={saving || trimmed === '' || !detected}
          onClick={() => void save()}
          className="inline-flex items-center gap-2 rounded-md bg-corvina-accent px-4 py-2 text-sm font-semibold text-white disabled:opacity-50"
        >
          {saving && <RefreshCw className="h-4 w-4 animate-spin" aria-hidden />}
          {t('myApiKeys.modalSave')}
        </button>
      </section>
    </div>
  );
}
