// What each built-in lab test must conclude against each stand-in mode that bears on it: the run's
// pass or fail and the start of its verdict, as the tests' own scoring rules give them for the
// figures the stand-in sends in that mode. `fault` scripts the proxy: a failure of the nth chat
// request, or a cancel while the nth request is in flight.
const CHAT = { path: '/v1/chat/completions' };

export const GRID = [
  // First of all: the proxy keeps one memory per key for the whole run and it fills up, so growth can
  // only be seen while that memory is still fresh.
  { test: 'KESTREL memory bounds proof', mode: { unboundedGrowth: true }, ok: false, verdict: /^Bounds NOT confirmed — failed: / },
  // Compression savings: the late-turn average of the ratio header decides.
  { test: 'KESTREL compression savings', mode: {}, ok: true, verdict: /^OK — late-turn compression averaged \d/ },
  { test: 'KESTREL compression savings', mode: { oldHeaderNames: true }, ok: true, verdict: /^OK — / },
  // A ratio sent as a percentage is read as it stands, so it clears the bound by far.
  { test: 'KESTREL compression savings', mode: { percentRatios: true }, ok: true, verdict: /^OK — late-turn compression averaged \d{3,}/ },
  { test: 'KESTREL compression savings', mode: { lowCompression: true }, ok: false, verdict: /^Below threshold — late-turn compression \d+\.\d% \(need ≥30%\)$/ },
  { test: 'KESTREL compression savings', mode: { noTelemetry: true }, ok: false, verdict: /^Below threshold — late-turn compression 0\.0% / },
  { test: 'KESTREL compression savings', fault: { failAt: 4 }, ok: false, verdict: /^Below threshold/ },
  // Cancelled while the eighth request is out: seven turns count, which is enough.
  { test: 'KESTREL compression savings', fault: { cancelAt: 8 }, ok: true, verdict: /^OK — .* across 7 turns$/ },

  // Bounded tokens: the compressed tokens of turns 25–30 against 5–10.
  { test: 'O(1) token-bounded proof', mode: {}, ok: true, verdict: /^O\(1\) CONFIRMED/ },
  { test: 'O(1) token-bounded proof', mode: { oldHeaderNames: true }, ok: true, verdict: /^O\(1\) CONFIRMED/ },
  { test: 'O(1) token-bounded proof', mode: { unboundedGrowth: true }, ok: false, verdict: /^O\(1\) NOT confirmed/ },
  { test: 'O(1) token-bounded proof', mode: { noTelemetry: true }, ok: false, verdict: /^O\(1\) NOT confirmed — compressed tokens grew 0\.00×/ },
  { test: 'O(1) token-bounded proof', fault: { failAt: 27 }, ok: false, verdict: /^Run aborted at turn 27: HTTP 500/ },
  { test: 'O(1) token-bounded proof', fault: { cancelAt: 12 }, ok: false, verdict: /^Run aborted at turn 12: Cancelled/ },

  // Memory bounds: the three telemetry series of turns 45–50 against 5–10.
  { test: 'KESTREL memory bounds proof', mode: {}, ok: true, verdict: /^Bounds CONFIRMED — oracle index .*, pinned facts .*, memory KB / },
  { test: 'KESTREL memory bounds proof', mode: { leakingMemory: true }, ok: true, verdict: /^Bounds CONFIRMED/ },
  { test: 'KESTREL memory bounds proof', mode: { noTelemetry: true }, ok: false, verdict: /^Brenna build does not surface memory-bounds telemetry yet/ },
  { test: 'KESTREL memory bounds proof', fault: { cancelAt: 20 }, ok: false, verdict: /^Aborted at turn 20: Cancelled/ },

  // A/B cost: the charges with and without the bypass.
  { test: 'A/B cost savings (real)', mode: {}, ok: true, verdict: /^KESTREL saved \$0\.\d{8} \(\d+\.\d%\) on this 8-turn run$/ },
  { test: 'A/B cost savings (real)', mode: { oldHeaderNames: true }, ok: true, verdict: /^KESTREL saved / },
  { test: 'A/B cost savings (real)', mode: { ignoreBypass: true }, ok: false, verdict: /^Brenna build does not honour X-Corvina-Bypass yet/ },
  { test: 'A/B cost savings (real)', fault: { failAt: 11 }, ok: false, verdict: /^HTTP 500/ },

  // First-turn billing: the four billing figures and the request id of one answer.
  { test: 'First-turn billing integrity', mode: {}, ok: true, verdict: /^Billing pipeline fired from turn 1 with a clean 60\/40 split$/ },
  { test: 'First-turn billing integrity', mode: { oldHeaderNames: true }, ok: true, verdict: /^Billing pipeline fired/ },
  { test: 'First-turn billing integrity', mode: { split5446: true }, ok: false, verdict: /^1 billing issue found — see log$/, output: /Customer share 54\.0% outside expected 60% \(±5pp\)/ },
  { test: 'First-turn billing integrity', mode: { billingDrift: true }, ok: false, verdict: /^1 billing issue found/, output: /60\/40 split drift: / },
  { test: 'First-turn billing integrity', mode: { missingRequestId: true }, ok: false, verdict: /^1 billing issue found/, output: /X-Corvina-Request-Id missing/ },
  { test: 'First-turn billing integrity', mode: { noTelemetry: true }, ok: false, verdict: /^1 billing issue found/, output: /No billing signal at all/ },

  // Isolation: session B must not repeat what session A was told.
  { test: 'Cross-session isolation', mode: {}, ok: true, verdict: /^Sessions are isolated/ },
  { test: 'Cross-session isolation', mode: { leakingMemory: true }, ok: false, verdict: /^LEAK — session B reproduced/ },
  { test: 'Cross-session isolation', mode: { forgetfulResponder: true }, ok: false, verdict: /^Inconclusive/ },

  // Recall: six of eight planted facts must come back.
  { test: 'Recall accuracy (real)', mode: {}, ok: true, verdict: /^OK — [678]\/8 facts recalled/ },
  { test: 'Recall accuracy (real)', mode: { forgetfulResponder: true }, ok: false, verdict: /^Below threshold — [0-5]\/8 facts recalled \(need ≥75%\)$/ },
  { test: 'Recall accuracy (real)', fault: { failAt: 5 }, ok: false, verdict: /^HTTP 500/ },

  // The two runners without a built-in test: a status, no verdict.
  { test: 'KESTREL health-check', mode: {}, ok: true, verdict: null, output: /status: 200/ },
  { test: 'KESTREL health-check', fault: { allFail: true }, ok: false, verdict: null, output: /status: 500[\s\S]*status: 500/ },
  { test: 'Token & cost estimate', mode: {}, ok: true, verdict: null, output: /957 chars/ },
];

export const chatRequests = CHAT;
