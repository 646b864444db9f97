// The KESTREL memory strip: one point per proxy answer and the mean as a dashed line. Drawn as plain
// SVG: the charting library would stay loaded, 12-17 MiB of it, in the window people chat in all day,
// for one line without axes.
import { useState, type MouseEvent } from 'react';
import { useTranslation } from '../foundation/i18n';
import type { MemoryPoint } from '../foundation/chatStore';

const HEIGHT = 56;
const MARGIN = 5;
const STROKE = '#00b4d8';
// Drawn in a 1000-unit-wide box stretched to the column; strokes keep their width in screen pixels.
const WIDTH = 1000;

// A vertical range on round numbers around the values, as a chart's automatic axis would give.
export function niceDomain(values: number[], ticks = 5): [number, number] {
  const min = Math.min(...values);
  const max = Math.max(...values);
  if (min === max) return min === 0 ? [0, 1] : [min - Math.abs(min) / 2, max + Math.abs(max) / 2];
  const rough = (max - min) / (ticks - 1);
  const digits = Math.floor(Math.log10(rough)) + 1;
  const unit = 10 ** digits;
  const scale = digits === 1 ? 0.1 : 0.05;
  const step = Math.ceil(rough / unit / scale) * scale * unit;
  return [Math.floor(min / step) * step, Math.ceil(max / step) * step];
}

// A smooth line through the points that never overshoots them (monotone in x), as SVG path data.
export function monotonePath(xs: number[], ys: number[]): string {
  const n = xs.length;
  if (n === 0) return '';
  if (n === 1) return `M${xs[0]},${ys[0]}`;
  const slopes = xs.slice(1).map((x, i) => (ys[i + 1] - ys[i]) / (x - xs[i] || 1));
  const tangents = xs.map((_, i) => {
    if (i === 0) return slopes[0];
    if (i === n - 1) return slopes[n - 2];
    const [before, after] = [slopes[i - 1], slopes[i]];
    if (before * after <= 0) return 0;
    const h0 = xs[i] - xs[i - 1];
    const h1 = xs[i + 1] - xs[i];
    return (3 * (h0 + h1)) / ((2 * h1 + h0) / before + (h1 + 2 * h0) / after);
  });
  let d = `M${xs[0]},${ys[0]}`;
  for (let i = 0; i < n - 1; i++) {
    const third = (xs[i + 1] - xs[i]) / 3;
    d += `C${xs[i] + third},${ys[i] + tangents[i] * third},${xs[i + 1] - third},${ys[i + 1] - tangents[i + 1] * third},${xs[i + 1]},${ys[i + 1]}`;
  }
  return d;
}

export function MemoryChartBody({ points, mean }: { points: MemoryPoint[]; mean: number }) {
  const { t } = useTranslation();
  const [active, setActive] = useState<number | null>(null);
  const [lo, hi] = niceDomain(points.map((p) => p.memory));
  // The horizontal distance between two points.
  const step = (WIDTH - 2 * MARGIN) / Math.max(points.length - 1, 1);
  const y = (value: number) => MARGIN + ((hi - value) * (HEIGHT - 2 * MARGIN)) / (hi - lo);
  const xs = points.map((_, i) => MARGIN + i * step);
  const ys = points.map((p) => y(p.memory));

  const follow = (event: MouseEvent<SVGSVGElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    if (box.width <= 0) return;
    const at = ((event.clientX - box.left) / box.width) * WIDTH;
    setActive(Math.min(points.length - 1, Math.max(0, Math.round((at - MARGIN) / step))));
  };

  return (
    <div
      className="h-20 border-t border-corvina-light-border px-4 py-1 dark:border-corvina-dark-border"
      data-testid="memory-chart"
    >
      <div className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">{t('chat.memoryGraphLabel')}</div>
      <div className="relative" style={{ height: HEIGHT }}>
        <svg
          width="100%"
          height={HEIGHT}
          viewBox={`0 0 ${WIDTH} ${HEIGHT}`}
          preserveAspectRatio="none"
          onMouseMove={follow}
          onMouseLeave={() => setActive(null)}
        >
          <line
            x1={MARGIN}
            x2={WIDTH - MARGIN}
            y1={y(mean)}
            y2={y(mean)}
            stroke={STROKE}
            strokeDasharray="4 4"
            vectorEffect="non-scaling-stroke"
            data-testid="memory-chart-mean"
          />
          {active !== null && (
            <line
              x1={xs[active]}
              x2={xs[active]}
              y1={MARGIN}
              y2={HEIGHT - MARGIN}
              stroke="#ccc"
              vectorEffect="non-scaling-stroke"
            />
          )}
          <path
            d={monotonePath(xs, ys)}
            fill="none"
            stroke={STROKE}
            strokeWidth={1}
            vectorEffect="non-scaling-stroke"
            data-testid="memory-chart-line"
          />
        </svg>
        {active !== null && (
          <>
            <span
              className="pointer-events-none absolute h-2 w-2 -translate-x-1/2 -translate-y-1/2 rounded-full border-2 border-white"
              style={{ left: `${(xs[active] / WIDTH) * 100}%`, top: ys[active], background: STROKE }}
            />
            <div
              role="tooltip"
              className="pointer-events-none absolute z-10 whitespace-nowrap border border-[#ccc] bg-white p-2.5 text-black"
              // Taller than the strip, so it hangs from the strip's top, beside the point.
              style={{
                top: 0,
                ...(xs[active] > WIDTH / 2
                  ? { right: `calc(${100 - (xs[active] / WIDTH) * 100}% + 10px)` }
                  : { left: `calc(${(xs[active] / WIDTH) * 100}% + 10px)` }),
              }}
            >
              <div>{points[active].turn}</div>
              <div className="pt-1" style={{ color: STROKE }}>
                Memory : {`${points[active].memory} bytes`}
              </div>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
