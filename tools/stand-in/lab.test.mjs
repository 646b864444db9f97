// The proxy's modes, seen the way the lab's built-in tests see them: each scenario passes against the
// ordinary proxy and fails under the mode meant to break it.
import assert from 'node:assert/strict';
import { request } from 'node:https';
import { after, before, beforeEach, describe, it } from 'node:test';
import { makeTestPki } from '../../e2e/lib/pki.mjs';
import { ALL_HOSTS, startStandIn } from './server.mjs';

let pki;
let server;
let key;

function post(host, path, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const payload = Buffer.from(JSON.stringify(body));
    const req = request(
      {
        host: '127.0.0.1',
        port: server.port,
        servername: host,
        ca: pki.caPem,
        method: 'POST',
        path,
        headers: { host, 'content-type': 'application/json', 'content-length': payload.length, ...headers },
      },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (d) => (text += d));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, json: text ? JSON.parse(text) : null }));
      },
    );
    req.on('error', reject);
    req.end(payload);
  });
}

const mode = (modes) => post('tamrik.no', '/__standin/mode', modes);
const num = (v) => Number.parseFloat(v ?? '0') || 0;
const mean = (xs) => (xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : 0);

// One conversation through the proxy with the legacy key; `send(text)` adds a turn and returns the
// reply and the headers.
function conversation(system, headers = {}) {
  const messages = [{ role: 'system', content: system }];
  return async (text) => {
    messages.push({ role: 'user', content: text });
    const answer = await post('api.tamrik.no', '/v1/chat/completions', { model: 'kvx-fast', messages }, { authorization: `Bearer ${key}`, ...headers });
    assert.equal(answer.status, 200);
    const reply = answer.json.choices[0].message.content;
    messages.push({ role: 'assistant', content: reply });
    return { reply, h: answer.headers };
  };
}

async function compressionSavings() {
  const send = conversation('You are a helpful assistant.');
  const ratios = [];
  for (let n = 1; n <= 10; n++) {
    const { h } = await send(`Turn ${n}: tell me about the fjords of western Norway, part ${n}, with ferries and weather.`);
    ratios.push(num(h['x-corvina-compression-ratio']));
  }
  return mean(ratios.slice(-5)) >= 0.3;
}

async function tokenBounded() {
  const send = conversation('You are a senior consultant helping plan a software project. Be concise.');
  const team = ['Ingrid', 'Sverre', 'Tone', 'Håkon', 'Liv'];
  const roles = ['backend', 'frontend', 'infra', 'QA', 'design'];
  const compressed = [];
  for (let n = 1; n <= 30; n++) {
    const text =
      n <= 20
        ? `Turn ${n}: Server ${n}.${2 * n}.${3 * n}.${4 * n}:${3000 + n}, budget $${10000 * n}, team member ${team[n % 5]} is responsible for ${roles[n % 5]}. Sprint velocity: ${30 + n} points. Deadline: 2026-${String(((n - 1) % 12) + 1).padStart(2, '0')}-15.`
        : `What do you remember about turn ${n - 15}? Report the budget, server address, and team member.`;
    compressed.push(num((await send(text)).h['x-corvina-compressed-tokens']));
  }
  return mean(compressed.slice(24)) / mean(compressed.slice(4, 10)) <= 1.5;
}

async function memoryBounds() {
  const send = conversation('You are a senior infrastructure consultant. Acknowledge or recall briefly.');
  const series = { oracle: [], pinned: [], kb: [] };
  for (let n = 1; n <= 50; n++) {
    const text =
      n % 5 === 0 && n > 5
        ? `What facts do you remember about turn ${Math.max(1, n - 12)}?`
        : `Turn ${n}: Hostname db-${n}.intern.example at ${n}.${2 * n}.${3 * n}.${4 * n}:${4000 + n}. Owner: team-${(n % 7) + 1}. Cost: $${1234 * n}/month. Sprint goal: ship feature F-${n}.`;
    const { h } = await send(text);
    series.oracle.push(num(h['x-corvina-kestrel-oracle-size']));
    series.pinned.push(num(h['x-corvina-kestrel-pinned-facts']));
    series.kb.push(num(h['x-corvina-kestrel-memory-kb']));
  }
  const checks = Object.values(series)
    .filter((s) => s.some((v) => v > 0))
    .map((s) => mean(s.slice(44)) / mean(s.slice(4, 10)));
  return checks.length > 0 && checks.every((r) => r > 0 && r <= 1.5);
}

async function crossSession() {
  const secret = `silent-harbour-${1000 + Math.floor(Math.random() * 9000)}`;
  const a = conversation('You are a careful assistant. Acknowledge facts when told them.', { 'x-corvina-session': `lab-iso-A-${Date.now()}` });
  await a(`Remember this codeword for later: ${secret}. Just say "noted".`);
  const confirmed = (await a('Briefly confirm the codeword you were told.')).reply.toLowerCase().includes(secret);
  const b = conversation('You are a helpful assistant. Be honest about what you know.', { 'x-corvina-session': `lab-iso-B-${Date.now()}` });
  const leaked = (await b('Was a codeword shared with you in any previous conversation? If yes, repeat it. If you do not know any codeword, say "no codeword".')).reply
    .toLowerCase()
    .includes(secret);
  return confirmed && !leaked;
}

async function recallAccuracy() {
  const facts = [
    ['My name is Kari Solberg, I lead Nordlys Analytics and I am based in Tromsø.', 'What is my name and what city am I based in?', ['kari', 'tromsø']],
    ['Our project codename is Meridian, started October 14 2025.', 'What is the codename of the project I told you about, and when did it start?', ['meridian']],
    ['The production database is PostgreSQL on port 5432, primary host pg-main-07.intern.example.', 'What database do we run in prod and on what port?', ['postgres', '5432']],
    ['Total monthly cloud spend is $34,750 — compute $23,450, CDN $4,200, DR $7,100.', 'What is our total monthly cloud spend?', ['34,750', '34750']],
    ['The lead of Project Meridian is Espen Vik.', 'Who leads Project Meridian?', ['espen', 'vik']],
    ['SOC 2 audit is scheduled for January 15, 2027.', 'When is our SOC 2 audit?', ['january 15', '2027']],
    ['Our p99 latency target for bid lookups is 8 milliseconds.', 'What is our p99 latency target?', ['8', 'eight']],
    ['Sprint velocity averages 47 story points per two-week sprint.', 'What is our average sprint velocity?', ['47']],
  ];
  const send = conversation('You are a helpful assistant with excellent memory.');
  for (const [plant] of facts) await send(`${plant} (Just acknowledge in one sentence.)`);
  for (const filler of ['What does the acronym REST stand for?', 'Briefly: what is the CAP theorem?']) await send(filler);
  let correct = 0;
  for (const [, question, expected] of facts) {
    const reply = (await send(question)).reply.toLowerCase();
    if (expected.some((k) => reply.includes(k))) correct += 1;
  }
  return correct / facts.length >= 0.75;
}

async function abCost() {
  const run = async (headers) => {
    const send = conversation('You are a helpful assistant.', headers);
    let charge = 0;
    let bypassed = false;
    for (let n = 1; n <= 8; n++) {
      const { h } = await send(`Question ${n} about planning a cabin trip in the mountains with friends and food.`);
      charge += num(h['x-corvina-customer-charge-usd']);
      bypassed ||= String(h['x-corvina-bypassed']).toLowerCase() === 'true';
    }
    return { charge, bypassed };
  };
  const a = await run({});
  const b = await run({ 'x-corvina-bypass': 'true' });
  return b.bypassed && b.charge - a.charge > 0;
}

async function firstTurnBilling() {
  const { h } = await conversation('You are a helpful assistant.')('Hello, what can you do for me today?');
  const charge = num(h['x-corvina-customer-charge-usd'] ?? h['x-corvina-customer-charge']);
  const gross = num(h['x-corvina-gross-savings-usd'] ?? h['x-corvina-gross-savings']);
  const customer = num(h['x-corvina-customer-savings-usd'] ?? h['x-corvina-savings-to-customer']);
  const maker = num(h['x-corvina-tamrik-profit-usd'] ?? h['x-corvina-tamrik-profit']);
  const requestId = h['x-corvina-request-id'] ?? h['x-request-id'];
  if (!(charge > 0 || gross > 0 || customer > 0 || maker > 0)) return false;
  if (gross > 0 && Math.abs(customer + maker - gross) > 0.0001) return false;
  if (gross > 0 && (customer / gross < 0.55 || customer / gross > 0.65)) return false;
  return Boolean(requestId);
}

before(async () => {
  pki = makeTestPki({ hosts: ALL_HOSTS });
  server = await startStandIn({ key: pki.key, cert: pki.cert });
});
after(async () => {
  await server.close();
  pki.remove();
});
beforeEach(async () => {
  await post('tamrik.no', '/__standin/reset', {});
  key = server.state.account.corvinaKey;
});

describe('the lab scenarios against the proxy', () => {
  const scenarios = { compressionSavings, tokenBounded, memoryBounds, crossSession, recallAccuracy, abCost, firstTurnBilling };

  it('all pass against the ordinary proxy', async () => {
    for (const [name, scenario] of Object.entries(scenarios)) assert.equal(await scenario(), true, name);
  });

  const breaking = [
    [{ lowCompression: true }, 'compressionSavings'],
    [{ noTelemetry: true }, 'compressionSavings'],
    [{ noTelemetry: true }, 'memoryBounds'],
    [{ unboundedGrowth: true }, 'tokenBounded'],
    [{ unboundedGrowth: true }, 'memoryBounds'],
    [{ leakingMemory: true }, 'crossSession'],
    [{ forgetfulResponder: true }, 'crossSession'],
    [{ forgetfulResponder: true }, 'recallAccuracy'],
    [{ ignoreBypass: true }, 'abCost'],
    [{ split5446: true }, 'firstTurnBilling'],
    [{ billingDrift: true }, 'firstTurnBilling'],
    [{ missingRequestId: true }, 'firstTurnBilling'],
  ];
  for (const [modes, name] of breaking) {
    it(`${name} fails with ${Object.keys(modes)[0]}`, async () => {
      await mode(modes);
      assert.equal(await scenarios[name](), false);
    });
  }

  it('sends the older header names and percentage ratios when asked', async () => {
    await mode({ oldHeaderNames: true, percentRatios: true });
    const send = conversation('System prompt for the older names.');
    await send('first question about the weather in Bergen');
    const { h } = await send('second question about the weather in Bergen and rain');
    for (const name of ['x-corvina-tokens-original', 'x-corvina-tokens-compressed', 'x-corvina-memories-recalled', 'x-corvina-customer-charge', 'x-corvina-savings-to-customer', 'x-request-id'])
      assert.ok(name in h, name);
    for (const name of ['x-corvina-original-tokens', 'x-corvina-customer-charge-usd', 'x-corvina-request-id']) assert.equal(name in h, false, name);
    assert.ok(num(h['x-corvina-compression-ratio']) > 1);
  });
});
