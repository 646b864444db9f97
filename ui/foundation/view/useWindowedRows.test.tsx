import { cleanup, render } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { useWindowedRows } from './useWindowedRows';

afterEach(cleanup);

// The test page lays nothing out: every element is taken to be as tall as an estimated row, and the
// scroller shows 200 px of the list.
const ROW_PX = 20;
const VIEW_PX = 200;
const shapes = ['offsetHeight', 'clientHeight'] as const;
const kept = shapes.map((name) => [name, Object.getOwnPropertyDescriptor(HTMLElement.prototype, name)] as const);
beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', { configurable: true, get: () => ROW_PX });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => VIEW_PX });
});
afterAll(() => {
  for (const [name, descriptor] of kept) if (descriptor) Object.defineProperty(HTMLElement.prototype, name, descriptor);
});

let renders = 0;
function List({ count }: { count: number }) {
  renders++;
  const { listRef, parts } = useWindowedRows({ count, keyOf: (i) => `row-${i}`, estimate: () => ROW_PX });
  return (
    <div style={{ overflowY: 'auto' }}>
      <div ref={listRef}>
        {parts.map((part) =>
          'gap' in part ? (
            <div key={part.key} style={{ height: part.gap }} />
          ) : (
            <div key={part.key} data-row-key={part.key} data-testid="row" />
          ),
        )}
      </div>
    </div>
  );
}

// Rows within 240 px past the view's 200 px.
const NEAR_VIEW = 23;

describe('useWindowedRows', () => {
  it('draws a list shown whole once', () => {
    renders = 0;
    const { getAllByTestId } = render(<List count={5} />);
    expect(getAllByTestId('row')).toHaveLength(5);
    expect(renders).toBe(1);
  });

  it.each([
    ['when first drawn', [100]],
    ['once it grows past the whole-list length', [5, 100]],
  ])('draws a long list’s rows near its scroller’s view %s', (_, counts) => {
    const { getAllByTestId, rerender } = render(<List count={counts[0]} />);
    for (const count of counts.slice(1)) rerender(<List count={count} />);
    expect(getAllByTestId('row')).toHaveLength(NEAR_VIEW);
  });
});
