// A tree of texts with exactly the keys of another tree, so both halves of the dictionary stay aligned.
export type DictionaryShape<T> = {
  [K in keyof T]: T[K] extends string ? string : DictionaryShape<T[K]>;
};

export interface TextTree {
  readonly [key: string]: string | TextTree;
}
