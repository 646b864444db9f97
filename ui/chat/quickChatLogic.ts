// The quick chat's rules: the conversation title and which key goes where.
import type { ProviderKey } from '../foundation/settingsStore';

export function quickChatTitleFor(question: string): string {
  const chars = Array.from(question);
  return `⚡ ${chars.length <= 40 ? question : `${chars.slice(0, 40).join('')}…`}`;
}

// The provider key for a model, by the composer's rule: an active key of the model's provider, else the
// first active key.
export function chooseProviderKey(keys: readonly ProviderKey[], providerKey: string | null): string {
  const usable = keys.filter((k) => k.active && k.key !== '');
  return (usable.find((k) => k.provider === providerKey) ?? usable[0])?.key ?? '';
}

export type QuickRoute = { kind: 'ready'; base: string; key: string } | { kind: 'noCorvinaKey' } | { kind: 'noApiKey' };

// The proxy gets the proxy key alone: a provider secret never travels to the proxy folded into it.
export function quickRoute(s: {
  viaProxy: boolean;
  corvinaApiKey: string;
  corvinaEndpoint: string;
  providerKey: string;
  baseFor: (key: string) => string;
}): QuickRoute {
  if (s.viaProxy) {
    if (s.corvinaApiKey === '') return { kind: 'noCorvinaKey' };
    return { kind: 'ready', base: s.corvinaEndpoint, key: s.corvinaApiKey };
  }
  if (s.providerKey === '') return { kind: 'noApiKey' };
  return { kind: 'ready', base: s.baseFor(s.providerKey), key: s.providerKey };
}
