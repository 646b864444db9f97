import { expect, it } from 'vitest';
import { balanceTone } from './balance';

it.each([
  ['both thresholds null', 0.5, 0, null, null, 'success'],
  ['below critical', 0.5, 0, 1, 5, 'danger'],
  ['at critical', 1, 0, 1, 5, 'warning'],
  ['just below warning', 4.99, 0, 1, 5, 'warning'],
  ['at warning', 5, 0, 1, 5, 'success'],
  ['negative', -2, 0, 1, 5, 'success'],
  ['critical only, in the warning band', 3, 0, 1, null, 'success'],
  ['warning only', 0.5, 0, null, 5, 'success'],
  ['total available decides when positive', 0, 3, 1, 5, 'warning'],
])('%s', (_name, balance, total, critical, warn, tone) => {
  expect(balanceTone(balance, total, critical, warn)).toBe(tone);
});
