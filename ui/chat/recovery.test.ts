import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';

// Each test opens a fresh window (modules, database); a loaded machine needs more than the default.
vi.setConfig({ testTimeout: 30_000 });

const REJECTED = 'kvx_old_secret_1234567890';
const FRESH = 'kvx_new_secret_0987654321';

let win: TestWindow;
beforeEach(async () => {
  win = await openTestWindow();
});
afterEach(() => {
  win.dispose();
  vi.restoreAllMocks();
  vi.doUnmock('../account');
});

async function withAccountAnswer(answer: () => Promise<string | null>) {
  vi.doMock('../account', async (original) => ({
    ...(await original<object>()),
    fetchCorvinaKey: vi.fn(answer),
  }));
  const { renewProxyKey } = await import('./recovery');
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({ corvinaApiKey: REJECTED });
  win.credentials.entries.set('CORVINA_API_KEY', REJECTED);
  return { renewProxyKey, useSettingsStore };
}

describe('proxy-key renewal', () => {
  it.each([
    ['a new key is stored', async () => FRESH, 'chat.corvinaKeyRefreshedRetry', FRESH],
    ['the same key is not stored again', async () => REJECTED, 'chat.corvinaKeySameAsOld', ''],
    ['no key from the account', async () => null, 'chat.corvinaKeyFetchFailed', ''],
  ])('%s', async (_name, answer, outcome, heldAfter) => {
    const logged: string[] = [];
    vi.spyOn(console, 'warn').mockImplementation((...args) => void logged.push(args.map(String).join(' ')));
    const { renewProxyKey, useSettingsStore } = await withAccountAnswer(answer);
    await expect(renewProxyKey(REJECTED)).resolves.toBe(outcome);
    expect(useSettingsStore.getState().corvinaApiKey).toBe(heldAfter);
    await vi.waitFor(() => expect(win.credentials.entries.get('CORVINA_API_KEY') ?? '').toBe(heldAfter));
    const deleted = win.host.calls.findIndex((c) => c.cmd === 'delete_credential' && c.args.key === 'CORVINA_API_KEY');
    expect(deleted).toBeGreaterThanOrEqual(0);
    // No character run of either key reaches a log line.
    for (const line of logged) {
      expect(line).not.toContain(REJECTED.slice(4, 12));
      expect(line).not.toContain(FRESH.slice(4, 12));
    }
  });

  it('rejects when the account call fails, so the caller can show the fetch failure', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { renewProxyKey } = await withAccountAnswer(async () => {
      throw new Error('offline');
    });
    await expect(renewProxyKey(REJECTED)).rejects.toThrow('offline');
  });
});
