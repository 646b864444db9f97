import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

// The strip lives in the chat window all day: it must not bring the charting library with it.
vi.mock('recharts', () => {
  throw new Error('the charting library was loaded');
});

const { MemoryChart } = await import('./ChatView');
const { monotonePath, niceDomain } = await import('./MemoryChart');
const { useChatStore } = await import('../foundation/chatStore');

const points = (...memory: number[]) => memory.map((m, i) => ({ turn: i + 1, memory: m }));

beforeEach(() => useChatStore.setState({ memoryPoints: [] }));

describe('the memory strip', () => {
  it.each([
    ['no point', []],
    ['one point', points(1000)],
    ['a mean that is not a number', points(1000, Number.NaN)],
  ])('shows nothing with %s', (_name, memoryPoints) => {
    useChatStore.setState({ memoryPoints });
    render(<MemoryChart />);
    expect(screen.queryByTestId('memory-chart')).toBeNull();
  });

  it('draws the line through every point and the mean as a dashed line, with its heading', () => {
    useChatStore.setState({ memoryPoints: points(1000, 3000, 2000) });
    render(<MemoryChart />);
    expect(screen.getByText('KESTREL memory footprint (bytes per turn)')).toBeTruthy();
    const line = screen.getByTestId('memory-chart-line').getAttribute('d') ?? '';
    expect(line.match(/[MC]/g)).toEqual(['M', 'C', 'C']);
    const mean = screen.getByTestId('memory-chart-mean');
    expect(mean.getAttribute('stroke-dasharray')).toBe('4 4');
    // 2000 sits half way between 1000 and 3000, the range's ends: the middle of the drawing's height.
    expect(Number(mean.getAttribute('y1'))).toBeCloseTo(28);
  });

  it('names the point under the pointer with its turn and its memory in bytes, and lets go when it leaves', () => {
    useChatStore.setState({ memoryPoints: points(1000, 3000, 2048) });
    render(<MemoryChart />);
    const svg = screen.getByTestId('memory-chart').querySelector('svg')!;
    svg.getBoundingClientRect = () => ({ left: 0, width: 300, top: 0, height: 56 }) as DOMRect;
    act(() => void fireEvent.mouseMove(svg, { clientX: 290 }));
    expect(screen.getByRole('tooltip').textContent).toBe('3Memory : 2048 bytes');
    act(() => void fireEvent.mouseMove(svg, { clientX: 10 }));
    expect(screen.getByRole('tooltip').textContent).toBe('1Memory : 1000 bytes');
    act(() => void fireEvent.mouseLeave(svg));
    expect(screen.queryByRole('tooltip')).toBeNull();
  });
});

describe('the strip geometry', () => {
  it.each([
    [
      [1000, 3000],
      [1000, 3000],
    ],
    [
      [1234, 1300],
      [1220, 1300],
    ],
    [
      [5, 5],
      [2.5, 7.5],
    ],
    [
      [0, 0],
      [0, 1],
    ],
  ])('the vertical range around %j is %j', (values, range) => {
    const [lo, hi] = niceDomain(values);
    expect([lo, hi].map((v) => Number(v.toFixed(6)))).toEqual(range);
  });

  it('keeps the curve between the neighbouring points where the values only rise', () => {
    const xs = [0, 10, 20, 30];
    const ys = [0, 1, 9, 10];
    const numbers = monotonePath(xs, ys)
      .match(/-?\d+(\.\d+)?/g)!
      .map(Number);
    // Each cubic segment: two control points, then its end point.
    for (let i = 0; i < 3; i++) {
      const [, c1y, , c2y] = numbers.slice(2 + i * 6, 2 + i * 6 + 4);
      for (const c of [c1y, c2y]) {
        expect(c).toBeGreaterThanOrEqual(ys[i]);
        expect(c).toBeLessThanOrEqual(ys[i + 1]);
      }
    }
  });
});
