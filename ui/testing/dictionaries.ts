// Both halves of the dictionary, whole, for the tests of its contents. Run before every unit test file
// too, so that the lookup holds both halves, as a window's does once it has started.
import { loadDictionary } from '../foundation/i18n';
import { en } from '../foundation/i18n/en';
import { nb } from '../foundation/i18n/nb';
import type { TextTree } from '../foundation/i18n/shape';

export const translations: { readonly en: TextTree; readonly nb: TextTree } = { en, nb };

await Promise.all([loadDictionary('en'), loadDictionary('nb')]);
