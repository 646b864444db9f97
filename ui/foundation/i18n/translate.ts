// The dictionary's data and its lookup, with no store or bridge. Views render the texts as text, never as markup.
import { en } from './en';
import { nb } from './nb';
import type { TextTree } from './shape';

export type Language = 'en' | 'nb';

export const translations: { readonly en: TextTree; readonly nb: TextTree } = { en, nb };

// The text of a dotted key in one language, or the key itself when the dictionary defines no text there.
// Only the dictionary's own entries count, so a key such as "chat.constructor" never reaches the prototype.
export function translate(language: Language, key: string): string {
  let node: string | TextTree | undefined = (translations as Record<string, TextTree | undefined>)[language];
  if (node === undefined || !Object.prototype.hasOwnProperty.call(translations, language)) return key;
  for (const step of key.split('.')) {
    if (typeof node === 'string' || !Object.prototype.hasOwnProperty.call(node, step)) return key;
    node = node[step];
  }
  return typeof node === 'string' ? node : key;
}
