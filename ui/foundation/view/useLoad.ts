// What a screen reads once when it opens: loading until the answer comes, then the data or the
// failure's text. An answer that arrives after the screen has gone is dropped; `open` tells later
// actions of the screen the same.
import { useEffect, useRef, useState } from 'react';
import { errorText } from '../errorText';

export interface Loaded<T> {
  data: T;
  loading: boolean;
  error: string;
  // True once loaded with nothing to show (by the caller's `isEmpty`).
  empty: boolean;
  setError: (text: string) => void;
  open: () => boolean;
}

export function useLoad<T>(load: () => Promise<T>, initial: T, isEmpty?: (data: T) => boolean): Loaded<T> {
  const [data, setData] = useState<T>(initial);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const opened = useRef(true);
  const loadRef = useRef(load);
  useEffect(() => {
    let current = true;
    opened.current = true;
    loadRef
      .current()
      .then(
        (read) => current && setData(() => read),
        (failure: unknown) => current && setError(errorText(failure)),
      )
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
      opened.current = false;
    };
  }, []);
  const empty = !loading && isEmpty !== undefined && isEmpty(data);
  return { data, loading, error, empty, setError, open: () => opened.current };
}
