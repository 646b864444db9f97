import { ChevronRight, KeyRound, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { useTranslation } from '../../foundation/i18n';
import { fetchRemoteProviderKeys, type RemoteProviderKey } from '../../account';
import {
  fetchAllowedModelsRich,
  groupByProvider,
  invalidateAllowedModelsRich,
  type ProviderGroup,
  type RichAllowedModels,
} from '../providersApi';
import { palette } from '../../foundation/palette';
import { KeyStatusBadge, ProviderTypeBadge, Spinner } from './providerBadges';
import { shortKeyPrefix } from './texts';

// Which providers the screen lists, and whether it is in its no-active-keys state.
export function listedProviders(
  rich: RichAllowedModels | null,
  keys: ReadonlyMap<string, RemoteProviderKey>,
  search: string,
): { groups: ProviderGroup[]; noActiveKeys: boolean } {
  if (!rich) return { groups: [], noActiveKeys: false };
  const all = groupByProvider(rich.models);
  const isApi = rich.customer_type === 'api';
  let groups = isApi ? all.filter((g) => keys.get(g.provider_id)?.active === true) : all;
  const needle = search.trim().toLowerCase();
  if (needle) {
    groups = groups.filter(
      (g) => g.provider_name.toLowerCase().includes(needle) || g.provider_id.toLowerCase().includes(needle),
    );
  }
  const noActiveKeys = isApi && all.length > 0 && ![...keys.values()].some((k) => k.active);
  return { groups, noActiveKeys };
}

export function ProvidersView() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [rich, setRich] = useState<RichAllowedModels | null>(null);
  const [keys, setKeys] = useState<Map<string, RemoteProviderKey>>(new Map());
  const [loading, setLoading] = useState(true);
  const [refreshing, setRefreshing] = useState(false);
  const [error, setError] = useState('');
  const [search, setSearch] = useState('');

  // Asks both lists and shows what came; the flags go off whatever happened.
  const fetchLists = useCallback(
    async (force: boolean) => {
      try {
        const [list, records] = await Promise.all([
          fetchAllowedModelsRich(force),
          fetchRemoteProviderKeys().catch(() => null),
        ]);
        setRich(list);
        setError(list ? '' : t('providers.errorFetch'));
        setKeys(new Map((records ?? []).map((k) => [k.provider, k])));
      } finally {
        setLoading(false);
        setRefreshing(false);
      }
    },
    [t],
  );

  const reload = () => {
    setRefreshing(true);
    setError('');
    invalidateAllowedModelsRich();
    void fetchLists(true);
  };

  useEffect(() => {
    void fetchLists(false);
    // Loads once at mount; the refresh button asks again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const { groups, noActiveKeys } = useMemo(() => listedProviders(rich, keys, search), [rich, keys, search]);
  if (loading) return <Spinner />;
  const isApi = rich?.customer_type === 'api';

  return (
    <div className="mx-auto max-w-5xl space-y-5 p-6" data-testid="providers-view">
      <div className="flex items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold">{t('providers.title')}</h1>
          <p className={`mt-1 text-sm ${palette.muted}`}>
            {isApi ? t('providers.subtitleApi') : t('providers.subtitleCredit')}
          </p>
        </div>
        <button
          type="button"
          title={t('common.refresh')}
          aria-label={t('common.refresh')}
          disabled={refreshing}
          onClick={reload}
          className={`rounded-md border p-2 disabled:opacity-50 ${palette.border}`}
        >
          <RefreshCw className={`h-4 w-4 ${refreshing ? 'animate-spin' : ''}`} aria-hidden />
        </button>
      </div>
      {!noActiveKeys && (
        <input
          type="search"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          placeholder={t('providers.searchPlaceholder')}
          aria-label={t('providers.searchPlaceholder')}
          className={`w-full rounded-md border bg-transparent px-3 py-2 text-sm ${palette.border}`}
        />
      )}
      {error && (
        <div
          className="rounded-md border border-corvina-danger/40 bg-corvina-danger/10 p-3 text-sm text-corvina-danger"
          role="alert"
        >
          {error}
        </div>
      )}
      {noActiveKeys && !error ? (
        <div className={`rounded-xl border-2 border-dashed p-8 text-center ${palette.border}`}>
          <KeyRound className={`mx-auto h-8 w-8 ${palette.muted}`} aria-hidden />
          <h2 className="mt-3 font-semibold">{t('providers.emptyApiHeading')}</h2>
          <p className={`mx-auto mt-1 max-w-xl text-sm ${palette.muted}`}>{t('providers.emptyApiBody')}</p>
          <button
            type="button"
            onClick={() => navigate('/my-api-keys')}
            className="mt-4 rounded-md bg-corvina-accent px-4 py-2 text-sm font-semibold text-white"
          >
            {t('providers.addFirstProviderCta')}
          </button>
        </div>
      ) : !error && groups.length === 0 ? (
        <p className={`text-sm ${palette.muted}`}>{t('providers.emptySearch')}</p>
      ) : error ? null : (
        <table className={`w-full overflow-hidden rounded-lg border text-sm ${palette.border}`}>
          <thead className={`text-left text-xs uppercase ${palette.muted}`}>
            <tr>
              <th className="px-3 py-2">{t('providers.colName')}</th>
              <th className="px-3 py-2">{t('providers.colType')}</th>
              <th className="px-3 py-2">{t('providers.colModels')}</th>
              {isApi && <th className="px-3 py-2">{t('providers.colYourKey')}</th>}
              {isApi && <th className="px-3 py-2">{t('providers.colStatus')}</th>}
              <th className="w-8" />
            </tr>
          </thead>
          <tbody>
            {groups.map((g) => {
              const key = keys.get(g.provider_id);
              return (
                <tr
                  key={g.provider_id}
                  data-provider-id={g.provider_id}
                  onClick={() => navigate(`/settings/providers/${encodeURIComponent(g.provider_id)}`)}
                  className={`cursor-pointer border-t hover:bg-black/5 dark:hover:bg-white/5 ${palette.border}`}
                >
                  <td className="px-3 py-2 font-medium">{g.provider_name}</td>
                  <td className="px-3 py-2">
                    <ProviderTypeBadge type={g.type} />
                  </td>
                  <td className="px-3 py-2">{g.models.length}</td>
                  {isApi && (
                    <td className="px-3 py-2 font-mono text-xs">
                      {key?.keyPrefix ? shortKeyPrefix(key.keyPrefix) : '—'}
                    </td>
                  )}
                  {isApi && (
                    <td className="px-3 py-2">
                      <KeyStatusBadge keyRecord={key} />
                    </td>
                  )}
                  <td className="px-2">
                    <ChevronRight className={`h-4 w-4 ${palette.muted}`} aria-hidden />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {!isApi && !error && rich && groups.length > 0 && (
        <div className={`flex items-start gap-2 rounded-md border p-3 text-sm ${palette.border}`}>
          <KeyRound className={`mt-0.5 h-4 w-4 shrink-0 ${palette.muted}`} aria-hidden />
          <span>{t('providers.creditModeHint')}</span>
        </div>
      )}
    </div>
  );
}
