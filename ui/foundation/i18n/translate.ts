// The dictionary's lookup, with no store or bridge. Each language's half is a chunk of its own, fetched
// when first needed: the window starts with the half it shows and fetches the other when idle. Views
// render the texts as text, never as markup.
import type { TextTree } from './shape';

export type Language = 'en' | 'nb';

const LOADERS: { readonly [L in Language]: () => Promise<TextTree> } = {
  en: () => import('./en').then((module) => module.en),
  nb: () => import('./nb').then((module) => module.nb),
};

const loaded: Partial<Record<Language, TextTree>> = {};
const pending: Partial<Record<Language, Promise<void>>> = {};
const listeners = new Set<() => void>();
let arrivals = 0;

const isLanguage = (language: string): language is Language => Object.prototype.hasOwnProperty.call(LOADERS, language);

// Fetches one half of the dictionary; every caller of the same half shares the one fetch. A failed
// fetch is tried again by the next call.
export function loadDictionary(language: Language): Promise<void> {
  if (!isLanguage(language) || loaded[language]) return Promise.resolve();
  return (pending[language] ??= LOADERS[language]().then(
    (tree) => {
      loaded[language] = tree;
      arrivals++;
      for (const listener of listeners) listener();
    },
    (error: unknown) => {
      delete pending[language];
      throw error;
    },
  ));
}

// Tells `listener` each time a half arrives; returns the way to stop.
export function onDictionaryArrival(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// Changes each time a half arrives, for views that redraw then.
export const dictionaryArrivals = (): number => arrivals;

// The language whose texts are shown for `language`: itself once its half is in, until then one whose
// half is, so that a switch keeps the texts on screen until the new half arrives instead of showing keys.
export function shownLanguage(language: Language): Language {
  if (loaded[language]) return language;
  return (Object.keys(LOADERS) as Language[]).find((other) => loaded[other]) ?? language;
}

// The text of a dotted key in one language, or the key itself when the dictionary defines no text there.
// Only the dictionary's own entries count, so a key such as "chat.constructor" never reaches the prototype.
export function translate(language: Language, key: string): string {
  if (!isLanguage(language)) return key;
  let node: string | TextTree | undefined = loaded[shownLanguage(language)];
  if (node === undefined) return key;
  for (const step of key.split('.')) {
    if (typeof node === 'string' || !Object.prototype.hasOwnProperty.call(node, step)) return key;
    node = node[step];
  }
  return typeof node === 'string' ? node : key;
}
