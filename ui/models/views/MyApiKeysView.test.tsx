import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { installFakeHost } from '../../host/fakeHost';
import type { RemoteProviderKey } from '../../account';

const account = vi.hoisted(() => ({
  records: [] as RemoteProviderKey[],
  writes: [] as string[],
  refuse: false,
  testAnswer: null as { ok: boolean; status: number; message: string; testedAt: string } | null,
}));

vi.mock('../../account', () => {
  const record = (provider: string, active: boolean, key = 'sk-xxxxxxxxxxxx'): RemoteProviderKey => ({
    provider,
    keyPrefix: `${key.slice(0, 8)}…`,
    active,
    lastTestedAt: null,
    lastTestStatus: null,
  });
  return {
    getAccessToken: async () => 'tok',
    fetchRemoteProviderKeys: async () => account.records.map((r) => ({ ...r })),
    createRemoteProviderKey: async (provider: string, key: string) => {
      account.writes.push(`create ${provider}`);
      if (account.refuse) return null;
      const made = record(provider, true, key);
      account.records.push(made);
      return made;
    },
    updateRemoteProviderKey: async (provider: string, patch: { key?: string; active?: boolean }) => {
      account.writes.push(`update ${provider} ${JSON.stringify(patch)}`);
      if (account.refuse) return null;
      const r = account.records.find((x) => x.provider === provider)!;
      if (patch.active !== undefined) r.active = patch.active;
      if (patch.key) r.keyPrefix = `${patch.key.slice(0, 8)}…`;
      return { ...r };
    },
    deleteRemoteProviderKey: async (provider: string) => {
      account.writes.push(`delete ${provider}`);
      if (account.refuse) return false;
      account.records = account.records.filter((x) => x.provider !== provider);
      return true;
    },
    testRemoteProviderKey: async (provider: string) => {
      account.writes.push(`test ${provider}`);
      return account.testAnswer;
    },
  };
});

import { defaultSettings, useSettingsStore } from '../../foundation/settingsStore';
import { detectProviderFromKeyPrefix, MyApiKeysView } from './MyApiKeysView';

// Rendering is slow on a loaded machine; a first render can take seconds.
vi.setConfig({ testTimeout: 20_000 });

// Several reloads run in one case; give a machine under load room.
configure({ asyncUtilTimeout: 5000 });

const host = installFakeHost();
const vault = host.useCredentialStore();
host.scriptHttp(() => ({ status: 404, body: '', headers: {} }));

beforeEach(() => {
  account.records = [];
  account.writes = [];
  account.refuse = false;
  account.testAnswer = null;
  vault.entries.clear();
  useSettingsStore.setState(defaultSettings());
});

const keyField = () => screen.getByLabelText('API key') as HTMLInputElement;
const saveButton = () => screen.getByRole('button', { name: 'Save key' }) as HTMLButtonElement;
const row = (provider: string) => document.querySelector(`tr[data-provider="${provider}"]`) as HTMLElement;

describe('detectProviderFromKeyPrefix', () => {
  it.each([
    ['  sk-ant-api03-abc  ', 'anthropic'],
    ['SK-ANT-abc', 'anthropic'],
    ['sk-proj-abc', 'openai'],
    ['AIzaSyAbc', 'google'],
    ['aizaSyAbc', null],
    ['xai-abc', 'xai'],
    ['gsk_abc', 'groq'],
    ['co-abc', 'cohere'],
    ['', null],
    ['mistral-abc', null],
  ])('%j is %s', (key, provider) => {
    expect(detectProviderFromKeyPrefix(key)).toBe(provider);
  });
});

describe('own keys screen', () => {
  it('adds, toggles, tests and removes a key with one account write each, mirrored in the store and the vault', async () => {
    render(<MyApiKeysView />);
    await screen.findByText('You haven’t added any provider keys yet');
    fireEvent.change(keyField(), { target: { value: '  sk-ant-secret-1234  ' } });
    expect(screen.getByText('✓ Provider detected: Anthropic')).toBeTruthy();
    fireEvent.click(saveButton());
    await waitFor(() => expect(row('anthropic')).toBeTruthy());
    expect(account.writes).toEqual(['create anthropic']);
    expect(keyField().value).toBe('');
    expect(useSettingsStore.getState().providerKeys).toEqual([
      { provider: 'anthropic', key: 'sk-ant-secret-1234', active: true, keyPrefix: 'sk-ant-s…' },
    ]);
    expect(JSON.parse(vault.entries.get('PROVIDER_API_KEY_ANTHROPIC')!)).toEqual({ k: 'sk-ant-secret-1234', a: true });

    fireEvent.click(within(row('anthropic')).getByRole('button', { name: 'Deactivate' }));
    await waitFor(() => expect(within(row('anthropic')).getByText('Inactive')).toBeTruthy());
    expect(account.writes.slice(1)).toEqual(['update anthropic {"active":false}']);
    expect(useSettingsStore.getState().providerKeys[0].active).toBe(false);
    await waitFor(() =>
      expect(JSON.parse(vault.entries.get('PROVIDER_API_KEY_ANTHROPIC')!)).toEqual({
        k: 'sk-ant-secret-1234',
        a: false,
      }),
    );

    account.testAnswer = { ok: false, status: 401, message: '', testedAt: 'now' };
    fireEvent.click(within(row('anthropic')).getByRole('button', { name: 'Test key' }));
    expect(await screen.findByText('Test failed.')).toBeTruthy();
    expect(account.writes.slice(2)).toEqual(['test anthropic']);

    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(within(row('anthropic')).getByRole('button', { name: 'Delete' }));
    expect(account.writes).toHaveLength(3);
    fireEvent.click(within(row('anthropic')).getByRole('button', { name: 'Delete' }));
    expect(confirm).toHaveBeenLastCalledWith('Delete your Anthropic key? This cannot be undone.');
    await screen.findByText('You haven’t added any provider keys yet');
    expect(account.writes.slice(3)).toEqual(['delete anthropic']);
    expect(useSettingsStore.getState().providerKeys).toEqual([]);
    await waitFor(() => expect(vault.entries.has('PROVIDER_API_KEY_ANTHROPIC')).toBe(false));
    // Give any background work a chance to write the account a second time.
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(account.writes).toHaveLength(4);
  }, 30_000);

  it('saving a key of a provider the account holds replaces it and switches it on', async () => {
    account.records = [
      { provider: 'openai', keyPrefix: 'sk-old00…', active: false, lastTestedAt: null, lastTestStatus: null },
    ];
    useSettingsStore.setState({
      providerKeys: [{ provider: 'openai', key: '', active: false, syncedFromRemote: true }],
    });
    render(<MyApiKeysView />);
    await waitFor(() => expect(row('openai')).toBeTruthy());
    fireEvent.change(keyField(), { target: { value: 'sk-proj-new' } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(within(row('openai')).getByText('Not tested')).toBeTruthy());
    expect(account.writes).toEqual(['update openai {"key":"sk-proj-new","active":true}']);
    expect(useSettingsStore.getState().providerKeys).toMatchObject([
      { provider: 'openai', key: 'sk-proj-new', active: true },
    ]);
  });

  it('a refused save keeps the typed key and shows the error; an unknown prefix cannot be saved', async () => {
    account.refuse = true;
    render(<MyApiKeysView />);
    await screen.findByText('You haven’t added any provider keys yet');
    fireEvent.change(keyField(), { target: { value: 'aizaLower' } });
    expect(screen.getByText('⚠ Unknown prefix — check that the key was copied correctly.')).toBeTruthy();
    expect(saveButton().disabled).toBe(true);
    fireEvent.change(keyField(), { target: { value: 'xai-abc' } });
    fireEvent.click(saveButton());
    expect(await screen.findByText('Could not save key.')).toBeTruthy();
    expect(keyField().value).toBe('xai-abc');
    expect(useSettingsStore.getState().providerKeys).toEqual([]);
    expect(vault.entries.size).toBe(0);
  });

  it('sets the key field up so no key is suggested, corrected or kept by the web view', async () => {
    render(<MyApiKeysView />);
    await screen.findByText('You haven’t added any provider keys yet');
    const field = keyField();
    expect(field.type).toBe('password');
    expect(field.getAttribute('autocomplete')).toBe('off');
    expect(field.getAttribute('spellcheck')).toBe('false');
    expect(field.getAttribute('autocapitalize')).toBe('off');
    expect(field.placeholder).toBe('sk-... / sk-ant-... / AIza... / xai-...');
  });
});
