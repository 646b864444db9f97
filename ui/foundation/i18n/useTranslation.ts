// The view hook of the dictionary: redraws its view in the other language as soon as the language
// changes and that language's half is in (fetching it if need be).
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import { useSettingsStore } from '../settingsStore';
import {
  dictionaryArrivals,
  loadDictionary,
  onDictionaryArrival,
  shownLanguage,
  translate,
  type Language,
} from './translate';

export function useTranslation(): { t: (key: string) => string; language: Language } {
  const asked = useSettingsStore((state) => state.language);
  useSyncExternalStore(onDictionaryArrival, dictionaryArrivals);
  const language = shownLanguage(asked);
  useEffect(() => {
    if (language !== asked) void loadDictionary(asked).catch(() => {});
  }, [asked, language]);
  const t = useCallback((key: string) => translate(language, key), [language]);
  return { t, language };
}
