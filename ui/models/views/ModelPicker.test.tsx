import { fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { installFakeHost } from '../../host/fakeHost';
import type { ModelPreference } from '../modelPreferences';
import type { DisplayableModel, Model } from '../usability';

const touched = vi.hoisted(() => [] as string[]);
vi.mock('../modelPreferences', async (original) => ({
  ...(await original<object>()),
  touchModel: async (id: string) => void touched.push(id),
}));

import { defaultSettings, useSettingsStore } from '../../foundation/settingsStore';
import { useChatStore } from '../../foundation/chatStore';
import { useModelStore } from '../modelStore';
import { ModelPicker, pickerSections, sharedReason } from './ModelPicker';

// Rendering is slow on a loaded machine; a first render can take seconds.
vi.setConfig({ testTimeout: 20_000 });

installFakeHost().scriptHttp(() => ({ status: 404, body: '', headers: {} }));

const NOW = Date.parse('2026-03-01T08:00:00Z');
const model = (id: string, extra: Partial<Model> = {}): Model => ({
  id,
  name: id.toUpperCase(),
  provider: 'OpenAI',
  providerKey: 'openai',
  inputPricePer1k: 0.001,
  outputPricePer1k: 0.002,
  available: true,
  ...extra,
});
const used = (modelId: string, msAgo: number, extra: Partial<ModelPreference> = {}): ModelPreference => ({
  modelId,
  isHidden: false,
  isFavorite: false,
  sortOrder: null,
  lastUsedUtc: new Date(NOW - msAgo).toISOString(),
  ...extra,
});

describe('sections', () => {
  const d = (id: string, disabledReason?: DisplayableModel['disabledReason']): DisplayableModel => ({
    ...model(id),
    ...(disabledReason ? { disabledReason } : {}),
  });

  it('puts the first five recent models in their section and a disabled favourite among favourites', () => {
    const list = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'].map((id) => d(id));
    list[7] = d('h', 'deprecated');
    const prefs = [
      ...['a', 'b', 'c', 'd', 'e', 'f'].map((id, i) => used(id, (i + 1) * 3_600_000)),
      used('g', 604_800_000),
      used('h', 0, { isFavorite: true }),
    ];
    const s = pickerSections(list, prefs, NOW);
    expect([s.favorites, s.recent, s.rest].map((x) => x.map((m) => m.id))).toEqual([
      ['h'],
      ['a', 'b', 'c', 'd', 'e'],
      ['f', 'g'],
    ]);
  });

  it.each([
    [['low-balance', 'low-balance'], 'low-balance'],
    [['no-provider-key'], 'no-provider-key'],
    [['low-balance', 'deprecated'], 'mixed'],
    [['low-balance', undefined], null],
    [[], null],
  ] as [(DisplayableModel['disabledReason'] | undefined)[], string | null][])(
    'banner reason of %j is %s',
    (reasons, expected) => {
      expect(sharedReason(reasons.map((r, i) => d(String(i), r)))).toBe(expected);
    },
  );
});

describe('ModelPicker', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'], now: NOW });
    touched.length = 0;
    useSettingsStore.setState({ ...defaultSettings(), creditBalance: 5, creditBalanceKnown: true });
    useChatStore.setState({ selectedModelId: 'gpt-old' });
    useModelStore.setState({
      models: [model('gpt-old', { available: false }), model('gpt-b'), model('gpt-a', { tier: 'fast' })],
      preferences: [],
    });
  });
  afterEach(() => vi.useRealTimers());

  const renderPicker = () =>
    render(
      <MemoryRouter>
        <ModelPicker />
      </MemoryRouter>,
    );

  it('shows the first enabled model while the chosen one is disabled, without changing the choice', () => {
    renderPicker();
    expect(screen.getByRole('button', { expanded: false }).textContent).toContain('GPT-A');
    expect(useChatStore.getState().selectedModelId).toBe('gpt-old');
  });

  it('lists rows with chips and tooltips, picks an enabled row and touches it', () => {
    renderPicker();
    fireEvent.click(screen.getByRole('button', { expanded: false }));
    const list = screen.getByRole('listbox');
    const old = list.querySelector('[data-model-id="gpt-old"]') as HTMLElement;
    expect(old.getAttribute('title')).toBe('This model is deprecated by the provider.');
    expect(within(old).getByText('Deprecated')).toBeTruthy();
    fireEvent.click(old);
    expect(useChatStore.getState().selectedModelId).toBe('gpt-old');
    expect(within(list.querySelector('[data-model-id="gpt-a"]') as HTMLElement).getByText('fast')).toBeTruthy();
    fireEvent.click(list.querySelector('[data-model-id="gpt-b"]') as HTMLElement);
    expect(useChatStore.getState().selectedModelId).toBe('gpt-b');
    expect(touched).toEqual(['gpt-b']);
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('offers to buy credits when every model lacks credits', () => {
    useSettingsStore.setState({ creditBalance: 0 });
    useModelStore.setState({ models: [model('gpt-a'), model('gpt-b')] });
    renderPicker();
    expect(screen.getByRole('button', { expanded: false }).textContent).toContain('Pick a model');
    fireEvent.click(screen.getByRole('button', { expanded: false }));
    expect(screen.getByText('No credits left')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Buy credits' }));
    expect(useSettingsStore.getState()).toMatchObject({ showBuyCreditsModal: true, buyCreditsReason: 'userInitiated' });
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('does not call an unknown balance low', () => {
    useSettingsStore.setState({ creditBalance: 0, creditBalanceKnown: false });
    renderPicker();
    expect(screen.getByRole('button', { expanded: false }).textContent).toContain('GPT-A');
  });

  it('waits for models with a disabled button, and names the fix when the list is empty', () => {
    useModelStore.setState({ models: [] });
    const { unmount } = renderPicker();
    const button = screen.getByRole('button', { expanded: false }) as HTMLButtonElement;
    expect(button.textContent).toContain('Loading models…');
    expect(button.disabled).toBe(true);
    unmount();
    useModelStore.setState({ models: [model('gpt-a')], preferences: [used('gpt-a', 0, { isHidden: true })] });
    renderPicker();
    fireEvent.click(screen.getByRole('button', { expanded: false }));
    expect(screen.getByText('Add API key')).toBeTruthy();
  });
});
