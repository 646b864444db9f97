import { act, fireEvent, render, screen } from '@testing-library/react';
import { Profiler } from 'react';
import { installFakeHost } from '../../host/fakeHost';
import { useModelStore } from '../modelStore';
import type { Model } from '../usability';
import { ModelPreferencesPanel } from './ModelPreferencesPanel';

// Rendering is slow on a loaded machine; a first render can take seconds.
vi.setConfig({ testTimeout: 20_000 });

installFakeHost().scriptHttp(() => ({ status: 404, body: '', headers: {} }));

const ROW_HEIGHT = 57;

// Every drawn row is as tall as the panel takes an unseen one to be, as in the program; jsdom lays
// nothing out by itself.
beforeAll(() => {
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.dataset.rowKey === undefined ? 0 : ROW_HEIGHT;
  });
});
afterAll(() => vi.restoreAllMocks());

// 200 models of two providers; each model counts how often a row drew it (a row reads its price to
// show it, the search never does).
function catalogue() {
  const drawn = new Map<string, number>();
  const models = Array.from({ length: 200 }, (_, i): Model => {
    const id = `model-${i}`;
    const m = {
      id,
      name: `Model ${i}`,
      provider: i % 2 === 0 ? 'Alpha' : 'Beta',
      providerKey: i % 2 === 0 ? 'alpha' : 'beta',
      outputPricePer1k: 0.002,
      available: true,
      contextWindow: 128_000,
    } as Model;
    Object.defineProperty(m, 'inputPricePer1k', {
      enumerable: true,
      get: () => {
        drawn.set(id, (drawn.get(id) ?? 0) + 1);
        return 0.001;
      },
    });
    return m;
  });
  return { models, drawn };
}

const drawnRows = () =>
  [...document.querySelectorAll<HTMLElement>('li[data-model-id]')].map((li) => [
    li.dataset.modelId,
    li.getAttribute('aria-posinset'),
    li.getAttribute('aria-setsize'),
  ]);

describe('the search box', () => {
  it('draws a kept row again only to tell its new place, in one commit per keystroke', async () => {
    const { models, drawn } = catalogue();
    act(() => useModelStore.setState({ models, preferences: [] }));
    let commits = 0;
    render(
      <Profiler id="panel" onRender={() => (commits += 1)}>
        <ModelPreferencesPanel />
      </Profiler>,
    );
    // The catalogue's categories, asked for once the panel is shown.
    await act(async () => {});
    const before = drawnRows();
    expect(before[0]).toEqual(['model-0', '1', '200']);
    expect(before.length).toBeLessThan(40);

    drawn.clear();
    commits = 0;
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'alpha' } });
    const after = drawnRows();
    // Every other model is left, each told its new place in a list half as long.
    expect(after.slice(0, 3)).toEqual([
      ['model-0', '1', '100'],
      ['model-2', '2', '100'],
      ['model-4', '3', '100'],
    ]);
    expect(after.every(([id]) => Number(id!.slice(6)) % 2 === 0)).toBe(true);
    const kept = after.map(([id]) => id!).filter((id) => before.some(([was]) => was === id));
    const added = after.map(([id]) => id!).filter((id) => !kept.includes(id));
    expect(kept.length).toBeGreaterThan(5);
    expect(added.length).toBeGreaterThan(5);
    // Only the rows that came into the list were drawn.
    expect(kept.filter((id) => drawn.has(id))).toEqual([]);
    expect(added.every((id) => drawn.get(id) === 1)).toBe(true);
    expect(commits).toBe(1);
  });
});
