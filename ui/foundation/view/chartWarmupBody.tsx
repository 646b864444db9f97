// The charts drawn off screen by the warm-up (see chartWarmup.ts): the parts the program's charts use,
// each in a detached box, a few at a time so that no step holds the window for long. Each step first
// unmounts the previous one, whose effects have run in between.
import type { ReactElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { Bar, BarChart, CartesianGrid, Legend, Line, LineChart, Tooltip, XAxis, YAxis } from 'recharts';

// Sixty turns: the lab's and the analytics' turn axes are labelled 1, 2, 3 ... in the same type size, and
// the library measures each label once per page (in the document, which forces a layout each time), so
// those measurements are made here too.
const ROWS = Array.from({ length: 60 }, (_, index) => ({ x: index + 1, a: index % 7, b: 30 - (index % 5) }));

let root: Root | null = null;

function clear() {
  root?.unmount();
  root = null;
}

function draw(chart: ReactElement) {
  clear();
  root = createRoot(document.createElement('div'));
  flushSync(() => root!.render(chart));
}

// A line chart with its axes and `parts`.
const lineChart = (...parts: ReactElement[]) => (
  <LineChart width={480} height={200} data={ROWS}>
    <XAxis dataKey="x" tick={{ fontSize: 11 }} />
    <YAxis tick={{ fontSize: 11 }} />
    {parts}
  </LineChart>
);

export const warmupSteps = [
  () => draw(lineChart()),
  () =>
    draw(
      lineChart(
        <CartesianGrid key="grid" strokeDasharray="3 3" />,
        <Line key="a" type="monotone" dataKey="a" dot={false} isAnimationActive={false} />,
      ),
    ),
  () =>
    draw(
      lineChart(
        <Tooltip key="tooltip" />,
        <Legend key="legend" />,
        <Line key="a" type="monotone" dataKey="a" dot={false} isAnimationActive={false} />,
        <Line key="b" type="monotone" dataKey="b" dot={false} isAnimationActive={false} />,
      ),
    ),
  () =>
    draw(
      <BarChart width={480} height={180} data={ROWS}>
        <CartesianGrid strokeDasharray="3 3" />
        <XAxis dataKey="x" tick={{ fontSize: 10 }} />
        <YAxis tick={{ fontSize: 10 }} />
        <Tooltip />
        <Bar dataKey="a" />
      </BarChart>,
    ),
  clear,
];
