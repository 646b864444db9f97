// The dictionary (English and Norwegian Bokmål): the lookup, the fetch of each half, and the view hook.
export { loadDictionary, shownLanguage, translate, type Language } from './translate';
export { useTranslation } from './useTranslation';
