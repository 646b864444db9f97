import { ChevronDown, Lock, RefreshCw, Wallet } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { useCurrencyFormatter } from '../../foundation/currency';
import { useTranslation } from '../../foundation/i18n';
import { useChatStore } from '../../foundation/chatStore';
import { useSettingsStore } from '../../foundation/settingsStore';
import { getWebBase } from '../../foundation/urls';
import { refresh } from '../catalogClient';
import { touchModel, type ModelPreference } from '../modelPreferences';
import { useModelStore } from '../modelStore';
import type { DisabledReason, DisplayableModel } from '../usability';
import { palette } from '../../foundation/palette';
import { fillText, hostOf } from './texts';

export const FOCUS_REFRESH_GAP_MS = 60_000;
export const RECENT_WINDOW_MS = 604_800_000;
export const RECENT_LIMIT = 5;

export interface PickerSections {
  favorites: DisplayableModel[];
  recent: DisplayableModel[];
  rest: DisplayableModel[];
}

// Favourites (disabled ones too), then up to five others used within seven days, then the rest.
export function pickerSections(
  models: readonly DisplayableModel[],
  preferences: readonly ModelPreference[],
  nowMs: number,
): PickerSections {
  const prefs = new Map(preferences.map((p) => [p.modelId, p]));
  const out: PickerSections = { favorites: [], recent: [], rest: [] };
  for (const m of models) {
    const p = prefs.get(m.id);
    if (p?.isFavorite) {
      out.favorites.push(m);
      continue;
    }
    const used = p?.lastUsedUtc ? Date.parse(p.lastUsedUtc) : NaN;
    if (out.recent.length < RECENT_LIMIT && !Number.isNaN(used) && nowMs - used < RECENT_WINDOW_MS) out.recent.push(m);
    else out.rest.push(m);
  }
  return out;
}

// The one fix that applies to every model, when every model in the list is disabled for one reason.
export function sharedReason(models: readonly DisplayableModel[]): DisabledReason | 'mixed' | null {
  if (models.length === 0 || models.some((m) => !m.disabledReason)) return null;
  const first = models[0].disabledReason!;
  return models.every((m) => m.disabledReason === first) ? first : 'mixed';
}

interface ChipStyle {
  icon: 'lock' | 'wallet' | null;
  textKey: string;
  colour: string;
}

const CHIPS: Record<DisabledReason, ChipStyle> = {
  'no-provider-key': { icon: 'lock', textKey: 'chat.modelChipNoKey', colour: palette.warning },
  'low-balance': { icon: 'wallet', textKey: 'chat.modelChipLowBalance', colour: palette.warning },
  deprecated: { icon: null, textKey: 'chat.modelChipDeprecated', colour: palette.muted },
  'not-allowed-for-customer-type': { icon: 'lock', textKey: 'chat.modelChipNotAllowed', colour: palette.accent2 },
};

function reasonTooltip(model: DisplayableModel, t: (key: string) => string): string {
  switch (model.disabledReason) {
    case 'no-provider-key':
      return fillText(t('chat.modelDisabledNoKey'), { provider: model.missingProvider || model.provider });
    case 'low-balance':
      return t('chat.modelDisabledLowBalance');
    case 'deprecated':
      return t('chat.modelDisabledDeprecated');
    case 'not-allowed-for-customer-type':
      return fillText(t('chat.modelDisabledNotAllowedForCustomerType'), {
        filteredBy: model.filteredBy || '—',
        host: hostOf(getWebBase()),
      });
    default:
      return '';
  }
}

export function ModelPickerSection(props: {
  heading: string;
  models: DisplayableModel[];
  selectedModelId: string;
  onPick: (model: DisplayableModel) => void;
}) {
  const { t } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  return (
    <div role="group" aria-label={props.heading || undefined}>
      {props.heading && (
        <div className={`px-3 pb-1 pt-2 text-[11px] font-semibold uppercase tracking-wide ${palette.muted}`}>
          {props.heading}
        </div>
      )}
      {props.models.map((m) => {
        const disabled = m.disabledReason !== undefined;
        const chip = m.disabledReason ? CHIPS[m.disabledReason] : null;
        const selected = m.id === props.selectedModelId;
        return (
          <button
            key={m.id}
            type="button"
            role="option"
            aria-selected={selected}
            aria-disabled={disabled}
            data-model-id={m.id}
            title={disabled ? reasonTooltip(m, t) : undefined}
            onClick={() => {
              if (!disabled) props.onPick(m);
            }}
            className={`flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm ${
              disabled ? 'cursor-not-allowed opacity-50' : 'hover:bg-black/5 dark:hover:bg-white/10'
            } ${selected ? palette.accent : ''}`}
          >
            <span className="min-w-0 flex-1 truncate">
              <span className="font-medium">{m.name}</span>
              {m.provider && <span className={`ml-2 text-xs ${palette.muted}`}>{m.provider}</span>}
            </span>
            {!disabled && m.tier && (
              <span className={`rounded px-1.5 text-[10px] uppercase ${palette.accent} bg-corvina-accent/10`}>
                {m.tier}
              </span>
            )}
            {chip && (
              <span className={`inline-flex items-center gap-1 rounded px-1.5 text-[10px] ${chip.colour}`}>
                {chip.icon === 'lock' && <Lock className="h-3 w-3" aria-hidden />}
                {chip.icon === 'wallet' && <Wallet className="h-3 w-3" aria-hidden />}
                {t(chip.textKey)}
              </span>
            )}
            <span className={`shrink-0 font-mono text-xs ${palette.muted}`}>
              {formatCostPrecise(m.inputPricePer1k)}/1K
            </span>
          </button>
        );
      })}
    </div>
  );
}

export function ModelPicker() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const selectedModelId = useChatStore((s) => s.selectedModelId);
  const setSelectedModelId = useChatStore((s) => s.setSelectedModelId);
  const setShowBuyCreditsModal = useSettingsStore((s) => s.setShowBuyCreditsModal);
  // Subscriptions that change what the displayable list says.
  useSettingsStore((s) => s.apiMode);
  useSettingsStore((s) => s.useProxy);
  useSettingsStore((s) => s.creditBalance);
  useSettingsStore((s) => s.creditBalanceKnown);
  useSettingsStore((s) => s.providerKeys);
  const models = useModelStore((s) => s.models);
  const preferences = useModelStore((s) => s.preferences);
  useModelStore((s) => s.lastFetched);
  const loadModels = useModelStore((s) => s.loadModels);
  const displayable = useModelStore.getState().getDisplayableModels();

  const [open, setOpen] = useState(false);
  // The moment the list was opened: what counts as recently used.
  const [openedAtMs, setOpenedAtMs] = useState(0);
  const [refreshing, setRefreshing] = useState(false);
  const lastRefreshMs = useRef(0);
  const panelRef = useRef<HTMLDivElement>(null);

  const reload = useCallback(async () => {
    lastRefreshMs.current = Date.now();
    try {
      await refresh();
      await loadModels();
    } catch {
      // The list stays as the model store has it.
    }
  }, [loadModels]);

  useEffect(() => {
    const onFocus = () => {
      if (Date.now() - lastRefreshMs.current >= FOCUS_REFRESH_GAP_MS) void reload();
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [reload]);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (panelRef.current && !panelRef.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('pointerdown', onPointerDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPointerDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const manualRefresh = async (event: React.MouseEvent) => {
    event.stopPropagation();
    if (refreshing) return;
    setRefreshing(true);
    try {
      await reload();
    } finally {
      setRefreshing(false);
    }
  };

  const pick = (model: DisplayableModel) => {
    setSelectedModelId(model.id);
    setOpen(false);
    void touchModel(model.id).catch(() => {});
  };

  const selected = displayable.find((m) => m.id === selectedModelId && !m.disabledReason);
  const shown = selected ?? displayable.find((m) => !m.disabledReason);
  const loading = !shown && models.length === 0;
  const sections = pickerSections(displayable, preferences, openedAtMs);
  const anyHeading = sections.favorites.length > 0 || sections.recent.length > 0;
  const banner = sharedReason(displayable);

  return (
    <div className="relative" ref={panelRef} data-testid="model-picker">
      <button
        type="button"
        disabled={loading}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => {
          if (loading) return;
          if (!open) setOpenedAtMs(Date.now());
          setOpen(!open);
        }}
        className={`inline-flex max-w-full items-center gap-2 rounded-md border px-3 py-1.5 text-sm ${palette.border} ${
          loading ? 'cursor-wait' : 'hover:bg-black/5 dark:hover:bg-white/10'
        }`}
      >
        {shown ? (
          <>
            <span className="truncate font-medium">{shown.name}</span>
            {shown.provider && <span className={`text-xs ${palette.muted}`}>{shown.provider}</span>}
          </>
        ) : (
          <span className={palette.muted}>{loading ? t('chat.modelLoading') : t('chat.modelNoneSelected')}</span>
        )}
        <ChevronDown className="h-4 w-4 shrink-0" aria-hidden />
      </button>

      {open && (
        <div
          className={`absolute left-0 z-40 mt-1 w-[36rem] min-w-[36rem] max-w-[90vw] rounded-lg border shadow-lg ${palette.border} ${palette.surface}`}
          role="listbox"
        >
          <div className={`flex items-center justify-between border-b px-3 py-2 ${palette.border}`}>
            <span className="text-sm font-semibold">{t('chat.modelSelect')}</span>
            <button
              type="button"
              title={t('chat.refreshCatalog')}
              aria-label={t('chat.refreshCatalog')}
              onClick={manualRefresh}
              className="rounded p-1 hover:bg-black/5 dark:hover:bg-white/10"
            >
              <RefreshCw className={`h-4 w-4 ${refreshing ? 'animate-spin' : ''}`} aria-hidden />
            </button>
          </div>

          {banner === 'low-balance' && (
            <div className={`m-2 rounded-md border border-corvina-warning/40 bg-corvina-warning/10 p-3 text-sm`}>
              <div className={`flex items-center gap-2 font-semibold ${palette.warning}`}>
                <Wallet className="h-4 w-4" aria-hidden />
                {t('chat.modelLowBalanceTitle')}
              </div>
              <p className="mt-1">{t('chat.modelLowBalanceBody')}</p>
              <button
                type="button"
                className="mt-2 inline-flex items-center gap-1.5 rounded bg-corvina-warning px-2 py-1 text-xs font-semibold text-black"
                onClick={() => {
                  setOpen(false);
                  setShowBuyCreditsModal(true, 'userInitiated');
                }}
              >
                <Wallet className="h-3.5 w-3.5" aria-hidden />
                {t('chat.modelLowBalanceBuy')}
              </button>
            </div>
          )}
          {banner === 'no-provider-key' && (
            <div className={`m-2 rounded-md border border-corvina-warning/40 bg-corvina-warning/10 p-3 text-sm`}>
              <div className={`flex items-center gap-2 font-semibold ${palette.warning}`}>
                <Lock className="h-4 w-4" aria-hidden />
                {t('chat.modelNoKeyTitle')}
              </div>
              <p className="mt-1">{t('chat.modelNoKeyBody')}</p>
              <button
                type="button"
                className="mt-2 inline-flex items-center gap-1.5 rounded bg-corvina-warning px-2 py-1 text-xs font-semibold text-black"
                onClick={() => {
                  setOpen(false);
                  navigate('/settings?tab=api-mode');
                }}
              >
                <Lock className="h-3.5 w-3.5" aria-hidden />
                {t('chat.modelNoKeyOpen')}
              </button>
            </div>
          )}

          <div className="max-h-[24rem] overflow-y-auto py-1">
            {displayable.length === 0 ? (
              <div className={`px-3 py-2 text-sm ${palette.muted}`}>{t('settings.addApiKey')}</div>
            ) : (
              <>
                {sections.favorites.length > 0 && (
                  <ModelPickerSection
                    heading={t('chat.sectionFavorites')}
                    models={sections.favorites}
                    selectedModelId={selectedModelId}
                    onPick={pick}
                  />
                )}
                {sections.recent.length > 0 && (
                  <ModelPickerSection
                    heading={t('chat.sectionRecent')}
                    models={sections.recent}
                    selectedModelId={selectedModelId}
                    onPick={pick}
                  />
                )}
                {sections.rest.length > 0 && (
                  <ModelPickerSection
                    heading={anyHeading ? t('chat.sectionAll') : ''}
                    models={sections.rest}
                    selectedModelId={selectedModelId}
                    onPick={pick}
                  />
                )}
              </>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
