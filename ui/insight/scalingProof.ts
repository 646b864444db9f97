// The scaling proof: context size per message against a projection that grows linearly without
// compression, where it levels off, and what the last message saved.
export interface MemoryPointInput {
  turn: number;
  memory: number;
}

export interface ScalingProof {
  rows: { message: number; yours: number; without: number }[];
  plateau: number | null;
  savingPct: number;
}

export function scalingProof(points: MemoryPointInput[]): ScalingProof {
  const sorted = [...points].sort((a, b) => a.turn - b.turn);
  if (sorted.length === 0) return { rows: [], plateau: null, savingPct: 0 };
  const base = sorted[0].memory || 1;
  const rows = sorted.map((point, i) => ({ message: i + 1, yours: point.memory, without: Math.round(base * (i + 1)) }));
  let plateau: number | null = null;
  for (let i = 3; i < sorted.length && plateau === null; i++) {
    const window = sorted.slice(Math.max(0, i - 2), i + 1).map((point) => point.memory);
    const mean = window.reduce((sum, m) => sum + m, 0) / window.length;
    if (window.every((m) => Math.abs(m - mean) < 0.1 * mean)) plateau = i + 1;
  }
  const last = rows[rows.length - 1];
  const savingPct = last.without > 0 ? Math.round(Math.max(0, 100 - (last.yours / last.without) * 100)) : 0;
  return { rows, plateau, savingPct };
}

// Axis ticks: thousands with a k, no decimals (1,500 shows as 2k).
export function memoryTick(value: number): string {
  return Math.abs(value) >= 1000 ? `${(value / 1000).toFixed(0)}k` : String(value);
}
