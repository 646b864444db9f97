import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startApp } from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';

describe("the stand-in's proxy through the program's stream", () => {
  let standIn;
  let app;

  before(async () => {
    standIn = await startStandIn();
    app = await startApp({ env: standIn.env });
    await app.recordEvents();
  });
  after(async () => {
    await app?.close();
    await standIn?.close();
  });

  it('streams pieces cut inside characters that add up to the answer given whole', async () => {
    const { corvinaKey } = await standIn.tokens();
    const request = (stream, session) => ({
      url: 'https://api.tamrik.no/v1/chat/completions',
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${corvinaKey}`, 'X-Corvina-Session': session },
      body: JSON.stringify({ model: 'kvx-auto', stream, messages: [{ role: 'user', content: 'Hva er blåbærsyltetøy? 🫐' }] }),
    });
    const whole = await app.invoke('http_request', { req: request(false, 'whole') });
    const expected = JSON.parse(whole.body).choices[0].message.content;

    assert.equal(await app.invoke('stream_chat_request', { req: request(true, 'streamed') }), null);
    await app.waitForEvent('chat-stream-done');
    const events = (await app.events()).filter((e) => e.event.startsWith('chat-stream-'));
    assert.equal(events[0].event, 'chat-stream-headers');
    assert.ok(events[0].payload['x-corvina-request-id']);
    assert.ok(Number(events[0].payload['x-corvina-original-tokens']) > 0);
    const text = events
      .filter((e) => e.event === 'chat-stream-chunk' && e.payload !== '[DONE]')
      .map((e) => JSON.parse(e.payload).choices[0].delta.content ?? '')
      .join('');
    assert.equal(text, expected);
  });
});
