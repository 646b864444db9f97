import { AlertTriangle, KeyRound } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { useTranslation } from '../../foundation/i18n';
import { fetchRemoteProviderKeys, type RemoteProviderKey } from '../../account';
import { fetchAllowedModelsRich, type RichAllowedModels } from '../providersApi';
import { palette } from '../../foundation/palette';
import { formatUsdPrice, KeyStatusLine, ProviderTypeBadge, Spinner } from './providerBadges';
import { fillText, shortKeyPrefix } from './texts';
import { DataTable } from '../../foundation/view/DataTable';

function decodeSlug(raw: string | undefined): string {
  if (!raw) return '';
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

const localDateTime = (iso: string) => new Date(iso).toLocaleString();
const localDate = (iso: string) => new Date(iso).toLocaleDateString();

export function ProviderDetailView() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const slug = decodeSlug(useParams().slug);
  const [rich, setRich] = useState<RichAllowedModels | null>(null);
  const [keyRecord, setKeyRecord] = useState<RemoteProviderKey | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [loadedSlug, setLoadedSlug] = useState(slug);
  // Another provider in the same screen: show the spinner until its lists arrive.
  if (slug !== loadedSlug) {
    setLoadedSlug(slug);
    setLoading(true);
    setError('');
  }

  useEffect(() => {
    if (!slug) return;
    let shown = true;
    void Promise.all([fetchAllowedModelsRich(false), fetchRemoteProviderKeys().catch(() => null)]).then(
      ([list, records]) => {
        if (!shown) return;
        if (list) setRich(list);
        setError(list ? '' : t('providers.errorFetch'));
        setKeyRecord((records ?? []).find((k) => k.provider === slug) ?? null);
        setLoading(false);
      },
    );
    return () => {
      shown = false;
    };
  }, [slug, t]);

  if (loading) return <Spinner />;
  const models = (rich?.models ?? []).filter((m) => m.provider_id === slug);
  const name = models[0]?.provider_name || slug;
  const type = models[0]?.provider_type;
  const isApi = rich?.customer_type === 'api';

  return (
    <div className="mx-auto max-w-5xl space-y-5 p-6" data-testid="provider-detail">
      <div>
        <h1 className="flex items-center gap-3 text-2xl font-semibold">
          {name}
          {type && <ProviderTypeBadge type={type} />}
        </h1>
        {rich?.filtered_by && (
          <p className={`mt-1 text-sm ${palette.muted}`}>
            {fillText(t('providers.filteredBy'), { label: rich.filtered_by })}
          </p>
        )}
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
      <section>
        <h2 className="mb-2 font-semibold">
          {t('providers.detailModelsHeader')} ({models.length})
        </h2>
        {models.length === 0 ? (
          <p className={`text-sm ${palette.muted}`}>{t('providers.detailNoModels')}</p>
        ) : (
          <DataTable
            className={`w-full rounded-lg border text-sm ${palette.border}`}
            headClassName={`text-left text-xs uppercase ${palette.muted}`}
            columns={[
              { header: t('providers.modelCol.name'), className: 'px-3 py-2' },
              { header: t('providers.modelCol.code'), className: 'px-3 py-2' },
              { header: t('providers.modelCol.tier'), className: 'px-3 py-2' },
              { header: t('providers.modelCol.input'), className: 'px-3 py-2 text-right' },
              { header: t('providers.modelCol.output'), className: 'px-3 py-2 text-right' },
            ]}
            rows={models}
            rowKey={(m) => m.id}
            rowClassName={`border-t ${palette.border}`}
            cells={(m) => (
              <>
                <td className="px-3 py-2">{m.display_name}</td>
                <td className={`px-3 py-2 font-mono text-xs ${palette.muted}`}>{m.id}</td>
                <td className="px-3 py-2">{m.tier || '—'}</td>
                <td className="px-3 py-2 text-right font-mono text-xs">{formatUsdPrice(m.input_price_per_1k_usd)}</td>
                <td className="px-3 py-2 text-right font-mono text-xs">{formatUsdPrice(m.output_price_per_1k_usd)}</td>
              </>
            )}
          />
        )}
      </section>
      {isApi ? (
        <section className="space-y-2">
          <h2 className="font-semibold">{fillText(t('providers.detailKeyHeader'), { provider: name })}</h2>
          {keyRecord ? (
            <div className={`space-y-1 rounded-lg border p-3 ${palette.border}`}>
              <div className="flex items-center gap-3">
                <span className="font-mono text-sm">{shortKeyPrefix(keyRecord.keyPrefix)}</span>
                <KeyStatusLine keyRecord={keyRecord} />
              </div>
              {keyRecord.balanceStatus === 'ok' && typeof keyRecord.balanceUsd === 'number' && (
                <div className={`text-sm ${palette.success}`}>
                  {t('providers.balanceLabel')}: ${keyRecord.balanceUsd.toFixed(4)}
                  {keyRecord.balanceCheckedAt && (
                    <span className={`ml-2 ${palette.muted}`}>
                      {fillText(t('providers.balanceLastChecked'), { time: localDateTime(keyRecord.balanceCheckedAt) })}
                    </span>
                  )}
                </div>
              )}
              <div className={`text-xs ${palette.muted}`}>
                {keyRecord.lastTestedAt
                  ? fillText(t('providers.lastTested'), { time: localDateTime(keyRecord.lastTestedAt) })
                  : t('providers.notTested')}
                {' · '}
                {fillText(t('providers.createdAt'), {
                  time: keyRecord.createdAt ? localDate(keyRecord.createdAt) : '—',
                })}
              </div>
            </div>
          ) : (
            <p className={`text-sm ${palette.muted}`}>{fillText(t('providers.noKeyYet'), { provider: name })}</p>
          )}
          <button
            type="button"
            onClick={() => navigate('/my-api-keys')}
            className="inline-flex items-center gap-1.5 rounded-md bg-corvina-accent px-3 py-1.5 text-xs font-semibold text-white"
          >
            <KeyRound className="h-3.5 w-3.5" aria-hidden />
            {t('myApiKeys.title')}
          </button>
        </section>
      ) : (
        <div className="rounded-md border border-corvina-accent/40 bg-corvina-accent/10 p-3 text-sm">
          {t('providers.creditModeMessage')}
        </div>
      )}
    </div>
  );
}
