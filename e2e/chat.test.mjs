// The chat screen in the real program against the stand-in of the maker's services: a streamed answer
// with its metric headers on screen and in the database, Stop, the 402 and 429 answers, a character
// split across network pieces, the direct route to a provider, and a server that never answers.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { until } from './lib/app.mjs';
import { CHAT, LONG, openChat, sse } from './lib/chat.mjs';

describe('chat on the proxy route', () => {
  let s;
  let standIn;
  let app;

  before(async () => {
    s = await openChat();
    ({ standIn, app } = s);
  });
  after(() => s?.close());

  // Every case in a conversation of its own, with no script left from the one before.
  beforeEach(async () => {
    await standIn.clearScripts();
    await until(s.idle, 'the composer to be free', LONG);
    await s.click('New conversation', '[data-testid=chat-sidebar]');
  });

  it('shows a streamed answer with its metric headers and saves it with every metric', async () => {
    const mark = standIn.state.seq;
    await s.send('Hva heter hovedstaden i Norge?');
    const row = await s.settled();
    const request = standIn.state.log.find((e) => e.seq > mark && e.path === CHAT);
    assert.equal(request.host, 'api.tamrik.no');
    assert.equal(request.status, 200);
    const bill = standIn.state.account.usage.at(-1);
    assert.match(row.content, /Hva heter hovedstaden i Norge\?/);

    // The saved row carries the figures the proxy sent in its headers.
    const saved = Math.max(0, bill.original - bill.compressed);
    assert.equal(row.original_tokens, bill.original);
    assert.equal(row.compressed_tokens, bill.compressed);
    assert.equal(row.tokens_saved, saved);
    assert.equal(row.tokens_saved_customer + row.tokens_saved_tamrik, saved);
    assert.ok(Math.abs(row.customer_charge - bill.charge) < 1e-9, `charge ${row.customer_charge}`);
    assert.ok(Math.abs(row.listprice_usd - bill.listprice) < 1e-9);
    assert.ok(Math.abs(row.gross_savings - bill.gross) < 1e-9);
    assert.ok(Math.abs(row.customer_savings - bill.customerSavings) < 1e-9);
    assert.ok(Math.abs(row.tamrik_profit - bill.makerShare) < 1e-9);
    assert.ok(Math.abs(row.balance_after - bill.balanceAfter) < 1e-9);
    assert.ok(row.compression_ratio > 0);
    assert.equal(row.customer_type, 'credit');
    assert.equal(row.tier, 'standard');
    assert.equal(row.mode, 'first-turn');
    assert.equal(row.first_turn, 1);
    assert.equal(row.balance_estimated, 0);
    assert.match(row.request_id, /^req_\d+$/);
    assert.equal(JSON.parse(row.qvs_data).confidence, 72);
    assert.equal(row.model_used, 'gpt-4o-mini');

    // The screen shows the same figures under the answer.
    await app.execute(
      `[...document.querySelectorAll('[data-message-id="${row.id}"] button')].find((b) => b.textContent.startsWith('Details')).click()`,
    );
    const shown = await until(
      () => app.execute(`return document.querySelector('[data-message-id="${row.id}"] [data-testid=message-details]')?.textContent`),
      'the details of the answer',
      LONG,
    );
    assert.ok(shown.includes(`${bill.original} → ${bill.compressed}`), shown);
    assert.ok(shown.includes('standard'), shown);
  });

  it('puts a character split across network pieces together', async () => {
    const { body } = sse('Svar ', 'på', ' spørsmålet');
    const bytes = Buffer.from(body);
    const cut = bytes.indexOf(Buffer.from('på')) + 2; // after the first byte of "å"
    const id = await standIn.script({
      match: { path: CHAT },
      status: 200,
      headers: { 'content-type': 'text/event-stream' },
      body,
      splitAt: [cut],
      slowStreamMs: 100,
    });
    const mark = standIn.state.seq;
    await s.send('Svar meg');
    const row = await s.settled('Svar på spørsmålet');
    assert.equal(row.content, 'Svar på spørsmålet');
    const request = standIn.state.log.find((e) => e.seq > mark && e.fault === id);
    assert.equal(request.writtenAt.length, 2, 'the answer left in two pieces');
  });

  it('keeps what had arrived when the user stops a streaming answer', async () => {
    const words = Array.from({ length: 40 }, (_, i) => `ord${i} `);
    const id = await standIn.script({
      match: { path: CHAT },
      status: 200,
      headers: { 'content-type': 'text/event-stream' },
      // One event a piece, 250 ms apart: ten seconds in all.
      ...sse(...words),
      slowStreamMs: 250,
    });
    const mark = standIn.state.seq;
    await s.send('Fortell en lang historie');
    await until(async () => (await s.lastAnswer()).text.includes('ord2'), 'the first words', LONG);
    await s.click('Stop generation');
    const row = await s.settled();
    assert.ok(row.content.startsWith('ord0 ord1 ord2'), row.content);
    assert.ok(!row.content.includes('ord39'), 'the stream ended before its end');
    // The host dropped the connection: the stand-in stopped writing early.
    const request = standIn.state.log.find((e) => e.seq > mark && e.fault === id);
    await new Promise((r) => setTimeout(r, 600));
    assert.ok(request.writtenAt.length < words.length + 1, `${request.writtenAt.length} pieces written`);
  });

  for (const { status, preset, text } of [
    { status: 429, preset: 'rate-limited', text: 'You hit your tier rate limit. Try again in 7s.' },
    { status: 402, preset: 'payment-required', text: '⚠️ Your credits are used up. Top up at https://tamrik.no to continue.' },
  ]) {
    it(`shows the ${status} answer's text and saves it`, async () => {
      await standIn.script({ match: { path: CHAT }, preset });
      await s.send('Hei');
      const row = await s.settled(text);
      assert.equal(row.content, text);
      assert.equal(row.tokens_saved, 0);
      if (status === 402) {
        // The buy-credits dialog opens; closing it frees the composer for the next case.
        await until(() => app.execute(`return !!document.querySelector('[role=dialog]')`), 'the buy-credits dialog', LONG);
        await app.execute(`document.querySelector('[role=dialog]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
        await until(() => app.execute(`return !document.querySelector('[role=dialog]')`), 'the dialog to close', LONG);
      }
    });
  }

  it('ends a request the server never answers when the user stops it', async () => {
    const id = await standIn.script({ match: { path: CHAT }, hold: true });
    await s.send('Er du der?');
    await until(async () => (await standIn.held())[id] === 1, 'the held request', LONG);
    await s.click('Stop generation');
    const row = await s.settled('[Stopped]');
    assert.equal(row.content, '[Stopped]');
    await standIn.release(id);
  });
});

describe('chat on the direct route', () => {
  const key = 'sk-e2eDirectRouteKey0001';
  let s;

  before(async () => {
    s = await openChat({
      account: { apiMode: 'own-key', useProxy: false },
      settings: { apiMode: 'own-key', useProxy: false },
      credentials: { PROVIDER_API_KEY_OPENAI: key },
    });
  });
  after(() => s?.close());

  it('sends to the provider with no proxy key and no access token', async () => {
    const { standIn, tokens } = s;
    const mark = standIn.state.seq;
    await s.send('Hei direkte');
    const row = await s.settled();
    assert.match(row.content, /Hei direkte/);
    const requests = standIn.state.log.filter((e) => e.seq > mark && e.path === CHAT);
    assert.equal(requests.length, 1);
    const [request] = requests;
    assert.equal(request.host, 'api.openai.com');
    // The provider's key as the bearer (the log keeps a secret's length only), no proxy key header,
    // and neither the proxy key nor the access token anywhere in the headers.
    assert.notEqual(key.length, tokens.access_token.length);
    assert.equal(request.headers.authorization, `Bearer <${key.length} chars>`);
    assert.equal(request.headers['x-corvina-key'], undefined);
    const values = JSON.stringify(request.headers);
    for (const secret of [tokens.access_token, tokens.corvinaKey]) assert.ok(!values.includes(secret));
    assert.equal(request.proxyAuth, undefined);
    // A streamed direct answer carries no proxy figures.
    assert.equal(row.original_tokens, 0);
    assert.equal(row.request_id, null);
  });
});
