// What the UI's service functions put on the wire: method, address, headers (in order, as the host sends
// them) and body of every request each one makes, against a host that answers every request "200 {}".
// The record is kept beside this file (wire.requests.snap, JSON); a change to any request shows up as a
// difference to it, so a refactoring of how requests are built can prove it sends exactly what it sent
// before.
import { openTestWindow, setUserId, type TestWindow } from '../foundation/testWindow';
import { httpResponse } from '../host/fakeHost';

const NETWORK_COMMANDS = new Set([
  'http_request',
  'stream_chat_request',
  'upload_attachment',
  'fetch_public_url',
  'oidc_login',
  'download_update',
]);

type Scenario = [name: string, run: () => Promise<unknown>];

const ok = () => httpResponse(200, {});

// Each scenario runs in a fresh window (signedInWindow below).
const scenarios: Scenario[] = [
  ['updater: latest version', async () => (await import('./updates/updater')).fetchLatestVersion()],
  ['notifications: load', async () => (await import('./settings/notificationPrefs')).fetchNotificationPreferences()],
  [
    'notifications: save',
    async () =>
      (await import('./settings/notificationPrefs')).saveNotificationPreferences({
        emailWarn: true,
        emailCritical: false,
        emailEmpty: true,
        emailBonusHalfBurned: false,
      }),
  ],
  ['connectivity: probe', async () => (await import('./nav/connectivity')).probeHealth('https://tamrik.no/api/health')],
  ['session: refresh', async () => (await import('../account/session')).refreshTokens()],
  [
    'sign-in: code exchange',
    async () => (await import('../account/signIn')).exchangeAuthorizationCode('code-1', 'verifier-1'),
  ],
  ['sign-in: hand-off code', async () => (await import('../account/signIn')).signInWithHandoffCode('handoff-1')],
  ['account: profile', async () => (await import('../account/accountService')).fetchProfile()],
  ['account: proxy key', async () => (await import('../account/accountService')).fetchCorvinaKey()],
  [
    'account: proxy key issued',
    async () => (await import('../account/accountService')).fetchCorvinaKey({ issue: true }),
  ],
  ['account: provider keys', async () => (await import('../account/accountService')).fetchRemoteProviderKeys()],
  [
    'account: provider key created',
    async () => (await import('../account/accountService')).createRemoteProviderKey('openai', 'sk-1'),
  ],
  [
    'account: provider key updated',
    async () => {
      const service = await import('../account/accountService');
      return service.updateRemoteProviderKey('openai', { key: 'sk-2', active: false } as never);
    },
  ],
  [
    'account: provider key deleted',
    async () => (await import('../account/accountService')).deleteRemoteProviderKey('openai'),
  ],
  [
    'account: provider key tested',
    async () => (await import('../account/accountService')).testRemoteProviderKey('openai'),
  ],
  ['account: diagnostics', async () => (await import('../account/syncDiagnostics')).runSyncDiagnostics()],
  ['account: proxy key probe', async () => (await import('../account/syncDiagnostics')).probeCorvinaKeyEndpoint()],
  ['account: profile probe', async () => (await import('../account/syncDiagnostics')).probeProfileEndpoint()],
  ['lab: health probe', async () => (await import('../lab/runner')).runHealthProbe()],
  ['models: catalogue version', async () => (await import('../models/catalogVersionPoller')).pollCatalogVersion()],
  ['models: catalogue', async () => (await import('../models/catalogClient')).fetchCatalogBootstrap()],
  ['models: allowed', async () => (await import('../models/allowedModels')).fetchAllowedModels()],
  ['models: allowed, rich', async () => (await import('../models/providersApi')).fetchAllowedModelsRich(true)],
  ['models: preferences loaded', async () => (await import('../models/modelPreferences')).loadModelPreferences()],
  [
    'models: preferences saved',
    async () =>
      (await import('../models/modelPreferences')).saveModelPreferences([
        { modelId: 'gpt-x', isPinned: true, isHidden: false } as never,
      ]),
  ],
  ['models: model touched', async () => (await import('../models/modelPreferences')).touchModel('gpt-x')],
  [
    'models: chat completion',
    async () =>
      (await import('../models/api')).callChatCompletions(
        'https://api.openai.com',
        'sk-1',
        [{ role: 'user', content: 'Hi' }],
        'gpt-x',
      ),
  ],
  [
    'models: messages',
    async () =>
      (await import('../models/api')).callAnthropicMessages(
        'https://api.anthropic.com',
        'sk-1',
        [
          { role: 'system', content: 'Be brief' },
          { role: 'user', content: 'Hi' },
        ],
        'claude-x',
      ),
  ],
  ['billing: auto top-up', async () => (await import('../billing/autoTopup')).fetchAutoTopup()],
  ['billing: auto top-up saved', async () => (await import('../billing/autoTopup')).saveAutoTopupEnabled(true)],
  ['billing: checkout', async () => (await import('../billing/purchase')).createCheckoutSession(25)],
  ['billing: refund', async () => (await import('../billing/purchase')).requestRefund(10)],
  ['billing: whole refund', async () => (await import('../billing/purchase')).requestRefund()],
  ['billing: plan', async () => (await import('../billing/accountSummaries')).fetchPlan()],
  ['billing: employees', async () => (await import('../billing/accountSummaries')).fetchEmployees()],
  ['billing: key count', async () => (await import('../billing/accountSummaries')).fetchApiKeyCount()],
  ['billing: account status', async () => (await import('../billing/accountStatus')).fetchAccountStatus()],
  ['billing: settings', async () => (await import('../billing/billingSettings')).getBillingSettings(true)],
  ['billing: customer type', async () => (await import('../billing/customerType')).setCustomerType('api')],
  ['insight: formulas', async () => (await import('../insight/greenAiFormulas')).getFormulas()],
  [
    'insight: usage history',
    async () =>
      (await import('../billing/billingHistory')).fetchBillingHistory('2026-02-01', '2026-03-01', 50, 'month'),
  ],
  ['foundation: design tokens', async () => (await import('../foundation/designTokens')).fetchDesignTokens()],
  ['foundation: exchange rates', async () => (await import('../foundation/exchangeRates')).fetchExchangeRates()],
  [
    'foundation: account settings',
    async () => (await import('../foundation/apiSettingsSync')).bootstrapApiSettings(true),
  ],
  [
    'foundation: theme pushed',
    async () => {
      await (await import('../foundation/apiSettingsSync')).pushTheme('light');
      await (await import('../foundation/outbox')).drainOutbox();
    },
  ],
  ['foundation: conversations pulled', async () => (await import('../foundation/aiSync')).pullDelta()],
  ['foundation: messages pulled', async () => (await import('../foundation/aiSync')).pullMessages('conv-1')],
  [
    'chat: attachment uploaded',
    async () =>
      (await import('../chat/attachments')).uploadAttachmentForText(
        new File(['hello'], 'a.txt', { type: 'text/plain' }),
      ),
  ],
  [
    'chat: address imported',
    async () => (await import('../chat/knowledgeImport')).importUrl('https://example.org/page', (key: string) => key),
  ],
];

let win: TestWindow;

// A fresh window, signed in with a token that is not near its expiry, whose host answers every request.
async function signedInWindow(): Promise<TestWindow> {
  const opened = await openTestWindow();
  // The foundation reaches the account through its ports, as in every window of the program.
  (await import('./wiring')).installPorts();
  await (await import('../foundation/db')).getDb();
  (await import('../foundation/settingsStore')).useSettingsStore.setState({ isConnectedToTamrik: true });
  setUserId(opened.sql, 'user-1');
  const credentials = {
    AUTH_TOKEN: 'access-1',
    REFRESH_TOKEN: 'refresh-1',
    ID_TOKEN: 'id-1',
    CORVINA_API_KEY: 'proxy-1',
  };
  for (const [key, value] of Object.entries(credentials)) opened.credentials.entries.set(key, value);
  localStorage.setItem('kvx_auth_expires_at', String(Date.now() + 3_600_000));
  opened.host.scriptHttp(ok);
  opened.host.handle('stream_chat_request', () => null);
  opened.host.handle('upload_attachment', ok);
  opened.host.handle('fetch_public_url', () => httpResponse(200, '<html><title>Page</title><body>Text</body></html>'));
  return opened;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'], now: new Date('2026-03-01T08:00:00Z') });
  for (const method of ['log', 'info', 'debug', 'warn', 'error'] as const)
    vi.spyOn(console, method).mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function record(run: Scenario[1]) {
  await run().catch(() => null);
  return win.host.calls
    .filter((call) => NETWORK_COMMANDS.has(call.cmd))
    .map(({ cmd, args }) => {
      const { req, ...rest } = args as { req?: { url: string; method: string; headers: object; body: unknown } };
      if (!req) return { cmd, ...rest };
      // Headers as a list, so their order counts too.
      return { cmd, method: req.method, url: req.url, headers: Object.entries(req.headers), body: req.body };
    });
}

describe('the requests of every service function', () => {
  it('are exactly those recorded', async () => {
    const seen: Record<string, unknown> = {};
    for (const [name, run] of scenarios) {
      win = await signedInWindow();
      try {
        seen[name] = await record(run);
      } finally {
        win.dispose();
      }
    }
    await expect(JSON.stringify(seen, null, 1) + '\n').toMatchFileSnapshot('./wire.requests.snap');
  });
});
