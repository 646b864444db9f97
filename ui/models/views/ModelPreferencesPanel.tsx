import { Eye, EyeOff, Search, Star, X } from 'lucide-react';
import { memo, useEffect, useMemo, useState } from 'react';
import { useCurrencyFormatter } from '../../foundation/currency';
import { useTranslation } from '../../foundation/i18n';
import { useSettingsStore } from '../../foundation/settingsStore';
import { getWebBase } from '../../foundation/urls';
import { getCachedAllowedModels, type AllowedModelsResult } from '../allowedModels';
import { getCategories, type CatalogCategory } from '../catalogClient';
import type { ModelPreference } from '../modelPreferences';
import { useModelStore, type PreferencePatch } from '../modelStore';
import type { Model } from '../usability';
import { palette } from '../../foundation/palette';
import { fillText, hostOf } from './texts';
import { useWindowedRows } from '../../foundation/view/useWindowedRows';

export interface PreferenceFilter {
  apiMode: string;
  providerKeys: readonly { provider: string; active: boolean }[];
  allowed: AllowedModelsResult | null;
  category: string | null;
  search: string;
  hideHidden: boolean;
}

// The panel's list: available, allowed, keyed in own-key mode, in the category, matching the search,
// and without hidden ones when asked; in the model store's order.
export function filterPreferenceModels(
  models: readonly Model[],
  preferences: readonly ModelPreference[],
  filter: PreferenceFilter,
): Model[] {
  const allowedIds =
    filter.allowed && filter.allowed.allowedModelIds.length > 0 ? new Set(filter.allowed.allowedModelIds) : null;
  const keyed =
    filter.apiMode === 'own-key' ? new Set(filter.providerKeys.filter((k) => k.active).map((k) => k.provider)) : null;
  const needle = filter.search.trim() === '' ? null : filter.search.toLowerCase();
  const hidden = filter.hideHidden ? new Set(preferences.filter((p) => p.isHidden).map((p) => p.modelId)) : null;
  return models.filter(
    (m) =>
      m.available &&
      (!allowedIds || allowedIds.has(m.id)) &&
      (!keyed || keyed.has(m.providerKey)) &&
      (!filter.category || (m.categories ?? []).includes(filter.category)) &&
      (!needle || searchTextsOf(m).some((text) => text.includes(needle))) &&
      (!hidden || !hidden.has(m.id)),
  );
}

// The lowercased texts a search looks in, made once per model rather than on every keystroke. The
// store replaces a model's object when the model changes, so an object's texts never go stale.
const searchTexts = new WeakMap<Model, readonly string[]>();
function searchTextsOf(m: Model): readonly string[] {
  let texts = searchTexts.get(m);
  if (!texts) {
    texts = [m.name.toLowerCase(), m.provider.toLowerCase(), m.id.toLowerCase()];
    searchTexts.set(m, texts);
  }
  return texts;
}

export function CategoryChip(props: { label: string; active: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={props.active}
      onClick={props.onClick}
      className={`rounded-full border px-3 py-1 text-xs ${
        props.active ? 'border-corvina-accent bg-corvina-accent/10 text-corvina-accent' : palette.border
      }`}
    >
      {props.label}
    </button>
  );
}

// A row's height until one has been drawn and measured.
const ROW_HEIGHT = 57;

// Shared by every row: the same element each time lets a redrawn row skip its icons.
const FAVORITE_ICON = <Star className={`h-4 w-4 fill-current ${palette.warning}`} aria-hidden />;
const NOT_FAVORITE_ICON = <Star className="h-4 w-4" aria-hidden />;
const HIDDEN_ICON = <EyeOff className={`h-4 w-4 ${palette.danger}`} aria-hidden />;
const SHOWN_ICON = <Eye className="h-4 w-4" aria-hidden />;

interface RowTexts {
  favorite: string;
  unfavorite: string;
  hide: string;
  unhide: string;
  inputShort: string;
  outputShort: string;
}

// What a row shows inside its item; drawn again only when its own model or preference changes, so a
// keystroke in the search box costs the rows that come and go, not the whole list. Everything it
// needs from the stores comes in as stable props: hundreds of rows each subscribing to the settings
// and model stores made every widening of the filter pay for those subscriptions as well.
const PreferenceRowContent = memo(function PreferenceRowContent(props: {
  model: Model;
  favorite: boolean;
  isHidden: boolean;
  texts: RowTexts;
  formatCost: (usd: number) => string;
  formatCount: Intl.NumberFormat;
  setPreference: (modelId: string, patch: PreferencePatch) => void;
}) {
  const { model: m, favorite, isHidden, texts, formatCost, formatCount, setPreference } = props;
  const favoriteLabel = favorite ? texts.unfavorite : texts.favorite;
  const hiddenLabel = isHidden ? texts.unhide : texts.hide;
  return (
    <>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <span className="truncate font-medium">{m.name}</span>
          <span className={`text-xs ${palette.muted}`}>{m.provider}</span>
          {m.tier && (
            <span className="rounded bg-corvina-accent/10 px-1.5 text-[10px] uppercase text-corvina-accent">
              {m.tier}
            </span>
          )}
        </div>
        <div className={`font-mono text-xs ${palette.muted}`}>
          {/* One string, so the line is one text node rather than one per piece. */}
          {`${formatCost(m.inputPricePer1k)}/1K ${texts.inputShort} · ${formatCost(m.outputPricePer1k)}/1K ${texts.outputShort}${
            m.contextWindow ? ` · ${formatCount.format(m.contextWindow)} ctx` : ''
          }`}
        </div>
      </div>
      <button
        type="button"
        title={favoriteLabel}
        aria-label={favoriteLabel}
        aria-pressed={favorite}
        onClick={() => setPreference(m.id, { isFavorite: !favorite })}
        className="rounded p-1 hover:bg-black/5 dark:hover:bg-white/10"
      >
        {favorite ? FAVORITE_ICON : NOT_FAVORITE_ICON}
      </button>
      <button
        type="button"
        title={hiddenLabel}
        aria-label={hiddenLabel}
        aria-pressed={isHidden}
        onClick={() => setPreference(m.id, { isHidden: !isHidden })}
        className="rounded p-1 hover:bg-black/5 dark:hover:bg-white/10"
      >
        {isHidden ? HIDDEN_ICON : SHOWN_ICON}
      </button>
    </>
  );
});

// A row's item, which tells the row's place in a list whose length changes with nearly every
// keystroke: a new place changes the item's two attributes and leaves what it holds as drawn.
const PreferenceRow = memo(function PreferenceRow(props: {
  model: Model;
  posinset?: number;
  setsize?: number;
  preference: ModelPreference | undefined;
  texts: RowTexts;
  formatCost: (usd: number) => string;
  formatCount: Intl.NumberFormat;
  setPreference: (modelId: string, patch: PreferencePatch) => void;
}) {
  const { model: m, preference } = props;
  const isHidden = preference?.isHidden === true;
  return (
    <li
      className={`flex items-center gap-3 px-3 py-2 ${isHidden ? 'opacity-50' : ''}`}
      aria-posinset={props.posinset}
      aria-setsize={props.setsize}
      data-row-key={m.id}
      data-model-id={m.id}
    >
      <PreferenceRowContent
        model={m}
        favorite={preference?.isFavorite === true}
        isHidden={isHidden}
        texts={props.texts}
        formatCost={props.formatCost}
        formatCount={props.formatCount}
        setPreference={props.setPreference}
      />
    </li>
  );
});

export function ModelPreferencesPanel() {
  const { t, language } = useTranslation();
  const models = useModelStore((s) => s.models);
  const preferences = useModelStore((s) => s.preferences);
  const lastFetched = useModelStore((s) => s.lastFetched);
  const apiMode = useSettingsStore((s) => s.apiMode);
  const providerKeys = useSettingsStore((s) => s.providerKeys);
  const [categories, setCategories] = useState<CatalogCategory[]>([]);
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState<string | null>(null);
  const [hideHidden, setHideHidden] = useState(false);

  useEffect(() => {
    let shown = true;
    void getCategories()
      .then((list) => {
        if (shown) setCategories(list);
      })
      .catch(() => {});
    return () => {
      shown = false;
    };
  }, []);

  const list = useMemo(
    () =>
      filterPreferenceModels(models, preferences, {
        apiMode,
        providerKeys,
        allowed: getCachedAllowedModels(),
        category,
        search,
        hideHidden,
      }),
    // lastFetched marks a new allowed-models answer in the cache.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [models, preferences, apiMode, providerKeys, category, search, hideHidden, lastFetched],
  );
  const prefs = useMemo(() => new Map(preferences.map((p) => [p.modelId, p])), [preferences]);
  const { listRef, parts, windowed } = useWindowedRows({
    count: list.length,
    keyOf: (i) => list[i].id,
    estimate: () => ROW_HEIGHT,
  });
  const host = hostOf(getWebBase());
  const grouping = language === 'nb' ? 'nb-NO' : 'en-US';
  const { formatCostPrecise } = useCurrencyFormatter();
  const setPreference = useModelStore((s) => s.setPreference);
  const formatCount = useMemo(() => new Intl.NumberFormat(grouping), [grouping]);
  const texts = useMemo<RowTexts>(
    () => ({
      favorite: t('settings.modelFavorite'),
      unfavorite: t('settings.modelUnfavorite'),
      hide: t('settings.modelHide'),
      unhide: t('settings.modelUnhide'),
      inputShort: t('settings.modelInputShort'),
      outputShort: t('settings.modelOutputShort'),
    }),
    [t],
  );

  return (
    <section className="space-y-4" data-testid="model-preferences">
      <div>
        <h2 className="text-lg font-semibold">{t('settings.modelPreferencesTitle')}</h2>
        <p className={`mt-1 text-sm ${palette.muted}`}>{fillText(t('settings.modelPreferencesIntro'), { host })}</p>
      </div>
      <div className={`flex items-center gap-2 rounded-md border px-2 ${palette.border}`}>
        <Search className={`h-4 w-4 ${palette.muted}`} aria-hidden />
        <input
          type="text"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          placeholder={t('settings.modelSearchPlaceholder')}
          aria-label={t('settings.modelSearchPlaceholder')}
          className="flex-1 bg-transparent py-1.5 text-sm outline-none"
        />
        {search && (
          <button type="button" onClick={() => setSearch('')} aria-label={t('common.close')} className="p-1">
            <X className="h-4 w-4" aria-hidden />
          </button>
        )}
      </div>
      {categories.length > 0 && (
        <div className="flex flex-wrap gap-2">
          <CategoryChip
            label={t('settings.modelCategoryAll')}
            active={category === null}
            onClick={() => setCategory(null)}
          />
          {categories.map((c) => (
            <CategoryChip
              key={c.code}
              label={language === 'nb' ? c.display_name_nb : c.display_name_en}
              active={category === c.code}
              onClick={() => setCategory(category === c.code ? null : c.code)}
            />
          ))}
        </div>
      )}
      <label className="flex items-center gap-2 text-sm">
        <input type="checkbox" checked={hideHidden} onChange={(e) => setHideHidden(e.target.checked)} />
        {t('settings.modelHideHiddenToggle')}
      </label>
      {list.length === 0 ? (
        <p className={`text-sm ${palette.muted}`}>{t('settings.modelEmpty')}</p>
      ) : (
        <ul ref={listRef} className={`divide-y rounded-lg border ${palette.border}`}>
          {parts.map((part) =>
            'gap' in part ? (
              // No divider of its own: the rows it stands for were measured with theirs.
              <li key={part.key} style={{ height: part.gap, borderWidth: 0 }} aria-hidden />
            ) : (
              <PreferenceRow
                key={part.key}
                model={list[part.row]}
                // Where the row stands in the whole list, told to assistive technology while not every
                // row is drawn.
                posinset={windowed ? part.row + 1 : undefined}
                setsize={windowed ? list.length : undefined}
                preference={prefs.get(part.key)}
                texts={texts}
                formatCost={formatCostPrecise}
                formatCount={formatCount}
                setPreference={setPreference}
              />
            ),
          )}
        </ul>
      )}
      <p className={`text-xs ${palette.muted}`}>{fillText(t('settings.modelChangesSync'), { host })}</p>
    </section>
  );
}
