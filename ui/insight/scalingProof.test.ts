import { describe, expect, it } from 'vitest';
import { memoryTick, scalingProof } from './scalingProof';

const points = (memories: number[]) => memories.map((memory, i) => ({ turn: i + 1, memory }));

describe('scaling proof', () => {
  it('finds the plateau and the saving', () => {
    const proof = scalingProof(points([1000, 1500, 1480, 1490, 1500]));
    expect(proof.plateau).toBe(4);
    expect(proof.savingPct).toBe(70);
    expect(proof.rows[4]).toEqual({ message: 5, yours: 1500, without: 5000 });
  });

  it.each([
    ['three points never level off', [1000, 1000, 1000], null],
    ['growth without a plateau', [1000, 2000, 3000, 4000, 5000], null],
    ['a late plateau', [100, 400, 900, 1600, 1650, 1700], 6],
  ])('%s', (_name, memories, plateau) => {
    expect(scalingProof(points(memories)).plateau).toBe(plateau);
  });

  it('sorts by turn, counts a first memory of 0 as 1, and never saves below 0', () => {
    const proof = scalingProof([
      { turn: 2, memory: 50 },
      { turn: 1, memory: 0 },
    ]);
    expect(proof.rows).toEqual([
      { message: 1, yours: 0, without: 1 },
      { message: 2, yours: 50, without: 2 },
    ]);
    expect(proof.savingPct).toBe(0);
    expect(scalingProof([])).toEqual({ rows: [], plateau: null, savingPct: 0 });
  });

  it.each([
    [1500, '2k'],
    [999, '999'],
    [12000, '12k'],
  ])('tick %s reads %s', (value, text) => expect(memoryTick(value)).toBe(text));
});
