// The host name of the maker's web site as texts name it: that of the configured web base.
import { getWebBase } from '../foundation/urls';

export function webHostName(): string {
  try {
    return new URL(getWebBase()).host;
  } catch {
    return '';
  }
}
