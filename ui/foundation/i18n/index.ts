// The dictionary: `translations` (English and Norwegian Bokmål), the lookup, and the view hook.
export { translate, translations, type Language } from './translate';
export { useTranslation } from './useTranslation';
