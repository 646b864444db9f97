// The view hook of the dictionary: redraws its view with the other half as soon as the language changes.
import { useCallback } from 'react';
import { useSettingsStore } from '../settingsStore';
import { translate, type Language } from './translate';

export function useTranslation(): { t: (key: string) => string; language: Language } {
  const language = useSettingsStore((state) => state.language);
  const t = useCallback((key: string) => translate(language, key), [language]);
  return { t, language };
}
