// Open/closed flags of a message's toggles (its details, its tool blocks) that outlive the bubble's
// elements: a long conversation builds only the bubbles near the visible area, and a bubble scrolled away
// and back is still the same bubble to the user. The list forgets them when another conversation opens.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';

interface Scope {
  flags: Map<string, boolean>;
  prefix: string;
}

const RetainedScope = createContext<Scope | null>(null);

export function RetainedFlags({ flags, prefix, children }: Scope & { children: ReactNode }) {
  const scope = useMemo(() => ({ flags, prefix }), [flags, prefix]);
  return <RetainedScope.Provider value={scope}>{children}</RetainedScope.Provider>;
}

// Like `useState(false)`, kept in the surrounding scope under `key` when there is one.
export function useRetainedFlag(key: string): [boolean, (next: (open: boolean) => boolean) => void] {
  const scope = useContext(RetainedScope);
  const name = scope ? `${scope.prefix}\u0000${key}` : key;
  const [open, setOpen] = useState(() => scope?.flags.get(name) ?? false);
  const change = useCallback(
    (next: (open: boolean) => boolean) =>
      setOpen((was) => {
        const now = next(was);
        scope?.flags.set(name, now);
        return now;
      }),
    [scope, name],
  );
  return [open, change];
}
