// The chatting soak as a bare page runs it inside the WebKitGTK reference: the answers arrive in groups
// of pieces a few milliseconds apart, as the stand-in streams them to the program, and are revealed by
// a 16 ms typewriter that takes a backlog in about 30 steps, as the program's composer does; a new
// conversation every `perConversation` answers. At each point the page tells the benchmark (a note
// through the reference's `ready` handler) and waits until the benchmark has read the processes'
// memory, then asks for a full collection of its heap and waits again.

export interface SoakSettings {
  answers: number;
  perConversation: number;
  every: number;
  // The answer's pieces, how many of them arrive together and how far apart the groups arrive.
  pieces: string[];
  perGroup: number;
  groupMs: number;
  // An answer starts this long after the one before started (the program's pace under its driver).
  periodMs: number;
  // Time for the engine to hand the freed pages back after a collection.
  settleMs: number;
  // For the plain page: the rows and the list of the chat's page, as it drew the first answer.
  rows?: { list: string; question: string; answer: string };
}

// What a page does with the soak's steps.
export interface Chat {
  newConversation(): void;
  ask(n: number): void;
  grow(piece: string): void;
  finish(): void;
  // After the first answer and its point: anything the page reports once.
  afterFirst?(): void;
}

declare global {
  interface Window {
    soakSettings: SoakSettings;
    webkit: { messageHandlers: { ready: { postMessage(value: unknown): void } } };
    __corvinaTestCollectGarbage?: () => void;
  }
}

const TICK_MS = 16;
const MAX_STEPS_AT_ONCE = 4;
const ACK_RETRY_MS = 50;
const ACK_GIVE_UP_MS = 1_000;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export const note = (text: string) => window.webkit.messageHandlers.ready.postMessage(text);

// The benchmark answers the k-th note by putting `ack-k.js` in the page's folder; until then loading
// it fails and is tried again.
let acks = 0;
async function acknowledged(): Promise<void> {
  const name = `ack-${++acks}.js`;
  for (;;) {
    const loaded = await new Promise<boolean>((resolve) => {
      const script = document.createElement('script');
      // A script taken out of the page before its load settles may report neither end, so it stays
      // in until then, and a load that never settles is given up and tried again.
      const settle = (ok: boolean) => {
        clearTimeout(limit);
        script.remove();
        resolve(ok);
      };
      const limit = setTimeout(() => settle(false), ACK_GIVE_UP_MS);
      script.src = `${name}?${Date.now()}`;
      script.onload = () => settle(true);
      script.onerror = () => settle(false);
      document.head.appendChild(script);
    });
    if (loaded) return;
    await sleep(ACK_RETRY_MS);
  }
}

async function point(answers: number, settings: SoakSettings): Promise<void> {
  note(`point ${answers} found`);
  await acknowledged();
  const collect = window.__corvinaTestCollectGarbage;
  if (!collect) return;
  collect();
  await sleep(settings.settleMs);
  note(`point ${answers} collected`);
  await acknowledged();
}

const step = (length: number) => Math.min(length, Math.max(2, Math.ceil(length / 30)));
function take(length: number, steps: number): number {
  let taken = 0;
  for (let i = 0; i < steps && taken < length; i++) taken += step(length - taken);
  return taken;
}

// One answer: the groups of pieces arrive into a buffer, the typewriter reveals it.
function streamAnswer(chat: Chat, settings: SoakSettings): Promise<void> {
  return new Promise((resolve) => {
    let buffer = '';
    let arrived = 0;
    const arrival = setInterval(() => {
      const group = settings.pieces.slice(arrived, arrived + settings.perGroup);
      arrived += group.length;
      buffer += group.join('');
      if (arrived >= settings.pieces.length) clearInterval(arrival);
    }, settings.groupMs);
    let due = performance.now();
    const typewriter = setInterval(() => {
      if (buffer === '') {
        if (arrived < settings.pieces.length) return;
        clearInterval(typewriter);
        resolve();
        return;
      }
      const now = performance.now();
      const steps = Math.min(MAX_STEPS_AT_ONCE, Math.max(1, Math.floor((now - due) / TICK_MS)));
      due = Math.max(due + steps * TICK_MS, now - TICK_MS);
      const n = take(buffer.length, steps);
      chat.grow(buffer.slice(0, n));
      buffer = buffer.slice(n);
    }, TICK_MS);
  });
}

export async function runSoak(chat: Chat): Promise<void> {
  const settings = window.soakSettings;
  note(`soak collect=${typeof window.__corvinaTestCollectGarbage === 'function'}`);
  await point(0, settings);
  for (let n = 1; n <= settings.answers; n++) {
    const started = performance.now();
    if ((n - 1) % settings.perConversation === 0) chat.newConversation();
    chat.ask(n);
    await streamAnswer(chat, settings);
    chat.finish();
    await sleep(Math.max(0, started + settings.periodMs - performance.now()));
    const last = n === settings.answers;
    if (n === 1 || n === settings.perConversation || n % settings.every === 0 || last) await point(n, settings);
    if (n === 1) {
      // The answer as shown, for the benchmark to tell that each page drew the code and the TeX.
      const answer = [...document.querySelectorAll('[data-role=assistant]')].at(-1);
      const shown = answer && {
        code: answer.querySelectorAll('pre').length,
        tex: answer.querySelectorAll('.katex').length,
        characters: answer.textContent?.length,
      };
      note(`shown ${JSON.stringify(shown)}`);
      chat.afterFirst?.();
    }
  }
  note('done');
}
