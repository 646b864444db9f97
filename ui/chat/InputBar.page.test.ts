import { afterEach, beforeAll, expect, inject, it } from 'vitest';
import { openPage, untilReady, type PageSession } from '../testing/pageHarness';
import { buildComposerPage, COMPOSER_PAGE_PATH } from './testing/composerPage';

let session: PageSession | null = null;
beforeAll(() => buildComposerPage(inject('pageDist')), 120_000);
afterEach(async () => {
  await session?.close();
  session = null;
});

const chunk = (text: string) => JSON.stringify({ choices: [{ delta: { content: text } }] });

async function openComposer(setup: (s: PageSession) => void): Promise<PageSession> {
  const s = await openPage({ path: COMPOSER_PAGE_PATH, setup });
  await untilReady(s);
  s.sql.connection().prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('USER_ID', 'u1')").run();
  await s.page.evaluate(() => {
    const w = window as unknown as { __chatTest: { useSettingsStore: { setState(v: object): void } } };
    w.__chatTest.useSettingsStore.setState({
      apiMode: 'corvina-credits',
      corvinaApiKey: 'kvx_page_key',
      corvinaEndpoint: 'https://api.tamrik.no',
    });
  });
  return s;
}

async function send(s: PageSession, text: string) {
  const box = s.page.getByRole('textbox');
  await box.fill(text);
  await box.press('Enter');
}

const savedAnswers = (s: PageSession) =>
  s.sql.connection().prepare("SELECT * FROM messages WHERE role = 'assistant'").all() as Record<string, unknown>[];

it('streams headers, "Hel", "lo" and done into "Hello", saved with every metric and no listener left', async () => {
  session = await openComposer((s) => {
    s.host.handle('stream_chat_request', async () => {
      s.host.emitFromHost('chat-stream-headers', {
        'x-corvina-tokens-saved': '120',
        'x-corvina-tokens-saved-customer': '72',
        'x-corvina-tokens-saved-tamrik': '48',
        'x-corvina-original-tokens': '900',
        'x-corvina-compressed-tokens': '300',
        'x-corvina-customer-charge-usd': '0.0042',
        'x-corvina-gross-savings-usd': '0.01',
        'x-corvina-customer-savings-usd': '0.006',
        'x-corvina-tamrik-profit-usd': '0.004',
        'x-corvina-cost-basis-listprice-usd': '0.02',
        'x-corvina-tier': 'pro',
        'x-corvina-balance-after': '9.5',
        'x-corvina-balance-estimated': 'true',
        'x-corvina-mode': 'passive',
        'x-corvina-compression-ratio': '0.33',
        'x-corvina-recall-count': '2',
        'x-corvina-recall-keywords': 'tax, vat',
        'x-corvina-enterprise-discount-applied-pct': '5',
        'x-corvina-request-id': 'req-7',
        'x-corvina-qvs-confidence': '91',
      });
      s.host.emitFromHost('chat-stream-chunk', chunk('Hel'));
      s.host.emitFromHost('chat-stream-chunk', chunk('lo'));
      s.host.emitFromHost('chat-stream-done', null);
      return null;
    });
  });
  const s = session;
  await send(s, 'Say hello');
  await s.page.getByTestId('msg-assistant').filter({ hasText: 'Hello' }).waitFor();
  await expect.poll(() => savedAnswers(s)[0]?.content).toBe('Hello');
  expect(savedAnswers(s)[0]).toMatchObject({
    tokens_saved: 120,
    tokens_saved_customer: 72,
    tokens_saved_tamrik: 48,
    original_tokens: 900,
    compressed_tokens: 300,
    customer_charge: 0.0042,
    gross_savings: 0.01,
    customer_savings: 0.006,
    tamrik_profit: 0.004,
    listprice_usd: 0.02,
    tier: 'pro',
    balance_after: 9.5,
    balance_estimated: 1,
    mode: 'passive',
    compression_ratio: 0.33,
    recall_count: 2,
    recall_keywords: '["tax","vat"]',
    enterprise_discount_pct_applied: 5,
    request_id: 'req-7',
    first_turn: 0,
    customer_type: 'credit',
  });
  expect(JSON.parse(savedAnswers(s)[0].qvs_data as string)).toMatchObject({ confidence: 91 });
  // The send button is back, and a late piece reaches no listener.
  await s.page.getByRole('button', { name: 'Send' }).waitFor();
  s.host.emitFromHost('chat-stream-chunk', chunk(' late'));
  await s.page.waitForTimeout(200);
  expect(await s.page.getByTestId('msg-assistant').textContent()).toBe('Hello');
});

it('Stop before the first piece shows and saves "[Stopped]"', async () => {
  session = await openComposer((s) => {
    let release: () => void = () => {};
    s.host.handle('stream_chat_request', async () => {
      await new Promise<void>((r) => (release = r));
      s.host.emitFromHost('chat-stream-done', null);
      return null;
    });
    s.host.handle('abort_chat_stream', () => {
      release();
      return null;
    });
  });
  const s = session;
  await send(s, 'Tell me a long story');
  await s.page.getByRole('button', { name: 'Stop generation' }).click();
  await s.page.getByTestId('msg-assistant').filter({ hasText: '[Stopped]' }).waitFor();
  await expect.poll(() => savedAnswers(s)[0]?.content).toBe('[Stopped]');
  await s.page.getByRole('button', { name: 'Send' }).waitFor();
});

it('a conversation switch mid-stream saves the full answer to the conversation it belongs to', async () => {
  let convOfAnswer = '';
  session = await openComposer((s) => {
    s.host.handle('stream_chat_request', async () => {
      s.host.emitFromHost('chat-stream-chunk', chunk('First half, '));
      await s.page.getByTestId('msg-assistant').filter({ hasText: 'First' }).waitFor();
      convOfAnswer = await s.page.evaluate(() => {
        const w = window as unknown as {
          __chatTest: {
            useChatStore: {
              getState(): { activeConversationId: string; setActiveConversation(id: string | null): void };
            };
          };
        };
        const store = w.__chatTest.useChatStore.getState();
        const id = store.activeConversationId;
        store.setActiveConversation(null);
        return id;
      });
      s.host.emitFromHost('chat-stream-chunk', chunk('second half.'));
      s.host.emitFromHost('chat-stream-done', null);
      return null;
    });
  });
  const s = session;
  await send(s, 'Question');
  await expect.poll(() => savedAnswers(s)[0]?.content, { timeout: 5000 }).toBe('First half, second half.');
  expect(savedAnswers(s)[0].conv_id).toBe(convOfAnswer);
  expect(await s.page.getByTestId('msg-assistant').count()).toBe(0);
});

async function paste(s: PageSession, text: string) {
  await s.page.getByRole('textbox').evaluate((box, pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

it('a pasted readable path becomes an attachment and only the remark stays; an unreadable one stays as text', async () => {
  session = await openComposer((s) => {
    s.host.handle('read_text_file_for_chat', ({ path }) => {
      if (path === '/home/ada/notes.txt') return 'file body';
      throw `File not found: ${path}`;
    });
  });
  const s = session;
  await paste(s, '"/home/ada/notes.txt"   please   summarise');
  await s.page.getByRole('button', { name: 'Remove file' }).waitFor();
  expect(await s.page.getByText('notes.txt', { exact: true }).count()).toBe(1);
  expect(await s.page.getByRole('textbox').inputValue()).toBe('please summarise');
  expect(s.host.calls.filter((c) => c.cmd === 'read_text_file_for_chat')).toHaveLength(1);

  await s.page.getByRole('textbox').fill('');
  await paste(s, 'look at\n/srv/missing.txt  now');
  await expect.poll(() => s.page.getByRole('textbox').inputValue()).toBe('look at /srv/missing.txt now');
  expect(await s.page.getByRole('button', { name: 'Remove file' }).count()).toBe(1);
  expect(s.logs.some((l) => l.includes('[InputBar] paste-path read failed:') && l.includes('/srv/missing.txt'))).toBe(
    true,
  );
});

it('asks before a save target replaces an existing file, and writes it once confirmed', async () => {
  session = await openComposer((s) => {
    s.host.handle('stream_chat_request', async () => {
      s.host.emitFromHost('chat-stream-chunk', chunk('Answer text'));
      s.host.emitFromHost('chat-stream-done', null);
      return null;
    });
    s.host.handle('fs_get_info', ({ path }) => ({
      path,
      exists: true,
      is_dir: false,
      is_file: true,
      size: 3,
      modified: null,
      readonly: false,
    }));
    s.host.handle('write_text_file_with_dirs', () => null);
  });
  const s = session;
  await send(s, 'save the answer to /home/ada/answer.md');
  const dialog = s.page.getByRole('dialog', { name: 'Replace existing file?' });
  await dialog.waitFor();
  expect(s.host.calls.some((c) => c.cmd === 'write_text_file_with_dirs')).toBe(false);
  await dialog.getByRole('button', { name: 'Replace' }).click();
  await s.page.getByText('Response saved to /home/ada/answer.md').waitFor();
  const write = s.host.calls.find((c) => c.cmd === 'write_text_file_with_dirs')!;
  expect(write.args).toEqual({ path: '/home/ada/answer.md', contents: 'Answer text' });
  await s.page.getByRole('button', { name: 'dismiss' }).click();
  expect(await s.page.getByRole('status').count()).toBe(0);
});

it('the text box takes its content height up to 120 px, then scrolls, and typing lays out nothing around it', async () => {
  session = await openComposer(() => {});
  const s = session;
  const box = s.page.getByRole('textbox');
  // The part of the box the user sees: its holder clips it.
  const height = () =>
    box.evaluate((el) => {
      const [own, clip] = [el.getBoundingClientRect(), el.parentElement!.getBoundingClientRect()];
      return Math.max(0, Math.min(own.bottom, clip.bottom) - Math.max(own.top, clip.top));
    });
  const oneRow = await height();
  expect(oneRow).toBeGreaterThan(10);
  expect(oneRow).toBeLessThan(40);

  await box.fill('one\ntwo\nthree');
  await expect.poll(height).toBeGreaterThan(oneRow * 2.5);
  expect(await height()).toBeLessThan(120);

  // Typing that keeps the height: every style written meanwhile must sit inside an element whose
  // size and layout are its own, or each key would lay out the chat around the composer again.
  const outside = await box.evaluate(async (el) => {
    const targets: Element[] = [];
    const observer = new MutationObserver((records) => records.forEach((r) => targets.push(r.target as Element)));
    observer.observe(document.body, { subtree: true, attributes: true, attributeFilter: ['style'] });
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
    for (const ch of ' more') {
      setter.call(el, (el as HTMLTextAreaElement).value + ch);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    }
    await new Promise((r) => setTimeout(r, 50));
    observer.disconnect();
    const contained = (node: Element | null): boolean => {
      for (; node; node = node.parentElement) {
        const contain = getComputedStyle(node).contain;
        if (contain === 'strict' || (contain.includes('size') && contain.includes('layout'))) return true;
      }
      return false;
    };
    return targets.filter((t) => !contained(t)).map((t) => t.tagName);
  });
  expect(outside).toEqual([]);

  // A line added at the end grows the box as well.
  const threeLines = await height();
  await box.evaluate((el) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
    setter.call(el, (el as HTMLTextAreaElement).value + '\nfour');
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await expect.poll(height).toBeGreaterThan(threeLines);

  await box.fill(Array.from({ length: 20 }, (_, i) => `line ${i}`).join('\n'));
  await expect.poll(height).toBe(120);
  expect(await box.evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true);

  await box.fill('');
  await expect.poll(height).toBe(oneRow);
});

it('a key re-renders nothing and forces no layout while it is handled; the box is measured in the next frame', async () => {
  session = await openComposer((s) =>
    // React reports each commit to a developer-tools hook, when the page has one before React loads.
    s.page.addInitScript(() => {
      const w = window as unknown as { __commits: number; __REACT_DEVTOOLS_GLOBAL_HOOK__: object };
      w.__commits = 0;
      w.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
        supportsFiber: true,
        renderers: new Map(),
        inject: () => 1,
        onCommitFiberRoot: () => void w.__commits++,
        onCommitFiberUnmount: () => {},
        onPostCommitFiberRoot: () => {},
      };
    }),
  );
  const s = session;
  const box = s.page.getByRole('textbox');
  await box.focus();
  await s.page.keyboard.type('A');
  await expect.poll(() => s.page.getByRole('button', { name: 'Send' }).isEnabled()).toBe(true);

  // Layout reads are counted apart for reads inside an animation frame's callbacks and reads anywhere
  // else (a key's own handling among them).
  await s.page.evaluate(() => {
    const w = window as unknown as { __reads: { inFrame: number; outside: number }; __commits: number };
    const reads = (w.__reads = { inFrame: 0, outside: 0 });
    let inFrame = false;
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) =>
      raf((time) => {
        inFrame = true;
        try {
          callback(time);
        } finally {
          inFrame = false;
        }
      });
    const count = () => void (inFrame ? reads.inFrame++ : reads.outside++);
    for (const name of ['scrollHeight', 'clientHeight', 'offsetHeight'] as const) {
      const proto = name === 'offsetHeight' ? HTMLElement.prototype : Element.prototype;
      const d = Object.getOwnPropertyDescriptor(proto, name)!;
      Object.defineProperty(proto, name, {
        ...d,
        get() {
          count();
          return d.get!.call(this);
        },
      });
    }
    const rect = Element.prototype.getBoundingClientRect;
    Element.prototype.getBoundingClientRect = function () {
      count();
      return rect.call(this);
    };
    w.__commits = 0;
  });
  const typed = ' quick brown fox';
  await s.page.keyboard.type(typed, { delay: 20 });
  await expect.poll(() => box.inputValue()).toBe(`A${typed}`);
  await s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const { reads, commits } = await s.page.evaluate(() => {
    const w = window as unknown as { __reads: { inFrame: number; outside: number }; __commits: number };
    return { reads: w.__reads, commits: w.__commits };
  });
  expect(commits).toBe(0);
  expect(reads.outside).toBe(0);
  expect(reads.inFrame).toBeGreaterThan(0);
  expect(reads.inFrame).toBeLessThanOrEqual(typed.length);
});
