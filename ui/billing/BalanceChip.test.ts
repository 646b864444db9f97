import { balanceLevel } from './BalanceChip';

describe('balance level', () => {
  it.each([
    [3, 2, 5, 'warning'],
    [1, 2, 5, 'critical'],
    [1, null, null, 'fine'],
    [1, 2, null, 'critical'],
    [3, 2, null, 'fine'],
    [-1, 2, 5, 'fine'],
    [5, 2, 5, 'fine'],
  ] as const)('amount %s with critical %s and warning %s is %s', (amount, critical, warn, level) => {
    expect(balanceLevel(amount, critical, warn)).toBe(level);
  });
});
