// Whether the account service answers: the health probe and the ordering of its answers.
import { invoke } from '../../host';
import { webBaseOf } from '../../foundation/serviceAddresses';

export type Reachability = 'online' | 'offline';

export const PROBE_LIMIT_MS = 5000;

export function healthAddress(authUrl: string): string {
  return `${webBaseOf(authUrl)}/api/health`;
}

// The host's request first; only when it cannot be made, the web view's own request. Whatever comes
// first of the answer and the time limit decides.
export function probeHealth(url: string, limitMs = PROBE_LIMIT_MS): Promise<Reachability> {
  const request = (async (): Promise<Reachability> => {
    try {
      const response = await invoke('http_request', { req: { url, method: 'GET', headers: {}, body: null } });
      return response.status >= 200 && response.status <= 499 ? 'online' : 'offline';
    } catch {
      try {
        const response = await fetch(url, { method: 'GET' });
        return (response.status >= 200 && response.status <= 299) || response.status === 401 ? 'online' : 'offline';
      } catch {
        return 'offline';
      }
    }
  })();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<Reachability>((resolve) => {
    timer = setTimeout(() => resolve('offline'), limitMs);
  });
  return Promise.race([request, limit]).finally(() => clearTimeout(timer));
}

// Numbers every check and every network event, so that a probe answering after a newer check, or
// after the window reported a change of network, does not overwrite the newer status.
export class StatusSequence {
  private issued = 0;
  private applied = 0;

  next(): number {
    return ++this.issued;
  }

  // True when the answer of `seq` is the newest so far and may be applied.
  accept(seq: number): boolean {
    if (seq <= this.applied) return false;
    this.applied = seq;
    return true;
  }
}
