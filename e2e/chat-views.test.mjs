// The quick-chat window and the knowledge base in the real program, against the stand-in of the maker's
// services. Only `main` is under automation: the quick-chat window and the file dialog get their keys and
// clicks from xdotool, as a user's keyboard and mouse would give them.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { isolatedHome, openAfterWelcome, startApp, until, untilQuickChat } from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';

const xdotool = (...args) =>
  new Promise((resolve) => execFile('xdotool', args, (error, stdout) => resolve(error ? '' : stdout.trim())));

// A PDF whose pages hold the given lines of text (an empty line makes a page without text).
function makePdf(pages) {
  const objects = [];
  const add = (body) => objects.push(body) && objects.length;
  const catalog = add('');
  const tree = add('');
  const font = add('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  const kids = pages.map((text) => {
    const stream = text === '' ? '' : `BT /F1 12 Tf 72 720 Td (${text}) Tj ET`;
    const content = add(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
    return add(`<< /Type /Page /Parent ${tree} 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${content} 0 R >>`);
  });
  objects[catalog - 1] = `<< /Type /Catalog /Pages ${tree} 0 R >>`;
  objects[tree - 1] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(' ')}] /Count ${kids.length} >>`;
  let out = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const at = out.length;
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  out += offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('');
  out += `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

const PAGE_URL = 'https://tamrik.no/notes.html';

const select = (app, query, values = []) => app.invoke('plugin:sql|select', { db: 'sqlite:kvx.db', query, values });

// Clicks the first button whose text or accessible name starts with `label`.
const CLICK = `
  const [label] = arguments;
  const button = [...document.querySelectorAll('button')].find((b) =>
    (b.getAttribute('aria-label') || b.textContent || '').trim().startsWith(label));
  if (!button || button.disabled) return false;
  button.click();
  return true;
`;
const pageText = (app) => app.execute('return document.body.innerText');

describe('chat views in the real program', () => {
  let standIn;
  let app;
  let files;

  before(async () => {
    standIn = await startStandIn();
    await standIn.account({ preferredCulture: 'en-US', balance: 100 });
    files = mkdtempSync(join(tmpdir(), 'corvina-e2e-files-'));
    const home = isolatedHome();
    const bookmarks = join(home.env.XDG_CONFIG_HOME, 'google-chrome', 'Default');
    mkdirSync(bookmarks, { recursive: true });
    writeFileSync(
      join(bookmarks, 'Bookmarks'),
      JSON.stringify({
        roots: {
          bookmark_bar: {
            type: 'folder',
            name: 'Bookmarks bar',
            children: [{ type: 'url', name: 'Team notes', url: PAGE_URL }],
          },
        },
      }),
    );
    // The page the bookmark names, served by the stand-in, whose address counts as public here.
    app = await startApp({ home, env: { ...standIn.env, CORVINA_TEST_PUBLIC_ADDRESSES: '127.0.0.1' } });
    await standIn.signInApp(app);
  });
  after(async () => {
    // The keyring outlives the program inside a test session: a later file must not start signed in.
    if (app) await standIn.signOutApp(app).catch(() => {});
    await app?.close();
    await standIn?.close();
    if (files) rmSync(files, { recursive: true, force: true });
  });

  // Opens the knowledge base afresh, by way of another screen so the wait sees the new page. A start
  // whose welcome flag the page overwrote shows another screen; the steps are then taken again.
  async function openKnowledge() {
    for (let attempt = 1; ; attempt += 1) {
      await openAfterWelcome(app, '/chat');
      await openAfterWelcome(app, '/knowledge');
      const shown = await until(
        () => app.execute('return !!document.querySelector("[data-testid=knowledge-view]")'),
        'the knowledge base',
        30_000,
      ).catch((error) => (attempt < 3 ? false : Promise.reject(error)));
      if (shown) return;
    }
  }

  it('answers and stores a quick-chat question, and "open in main" shows it in the main window', async () => {
    await openKnowledge();

    await xdotool('key', '--clearmodifiers', 'alt+l');
    await untilQuickChat(app, true, 30_000);
    const id = await until(async () => (await xdotool('search', '--name', '^QuickChat$')).split('\n')[0], 'the quick-chat window');

    // The window's page may still be starting when it first shows: a question typed too early is lost,
    // so it is typed again (each time its own text) until one is stored.
    let question = '';
    let conversation = null;
    for (let attempt = 1; !conversation && attempt <= 6; attempt += 1) {
      question = `Which day do deploys go out ${attempt}?`;
      await xdotool('windowactivate', '--sync', id);
      await xdotool('windowfocus', '--sync', id);
      await xdotool('key', '--window', id, 'ctrl+a');
      await xdotool('type', '--window', id, '--delay', '20', question);
      await xdotool('key', '--window', id, 'Return');
      conversation = await until(
        async () => (await select(app, 'SELECT id, title FROM conversations WHERE title = $1', [`⚡ ${question}`]))[0],
        'the quick-chat conversation',
        10_000,
      ).catch(() => null);
    }
    assert.ok(conversation, 'a quick-chat conversation was stored');

    const messages = await until(async () => {
      const rows = await select(app, 'SELECT role, content FROM messages WHERE conv_id = $1 ORDER BY ts', [conversation.id]);
      return rows.length === 2 ? rows : null;
    }, 'the stored answer', 30_000);
    assert.deepEqual(messages.map((m) => m.role), ['user', 'assistant']);
    assert.equal(messages[0].content, question);
    // The stand-in's responder echoes the question.
    assert.match(messages[1].content, new RegExp(question.replace(/[?]/g, '\\?')));
    assert.doesNotMatch(messages[1].content, /^Error: /);

    // "Open in main window" is the first of the header's two buttons at the right.
    const geometry = await xdotool('getwindowgeometry', id);
    const [width] = /Geometry: (\d+)x(\d+)/.exec(geometry).slice(1).map(Number);
    // A real pointer press (XTEST): the toolkit ignores the synthetic events sent to a window.
    await xdotool('windowactivate', '--sync', id);
    await xdotool('mousemove', '--window', id, '--sync', String(width - 41), '18');
    await xdotool('click', '1');

    await untilQuickChat(app, false, 30_000);
    await until(async () => (await app.url()).endsWith('/chat'), 'the chat screen in main', 30_000);
    await until(
      async () => {
        const shown = await app.execute(
          'return [...document.querySelectorAll("[data-message-id]")].map((e) => [e.dataset.role, e.innerText])',
        );
        return (
          shown.length === 2 &&
          shown[0][0] === 'user' &&
          shown[0][1].trim() === question &&
          shown[1][0] === 'assistant' &&
          shown[1][1].includes(messages[1].content)
        );
      },
      'the quick-chat conversation in the main window',
      30_000,
    );
  });

  // Chooses `path` in the file dialog the upload button opens.
  async function importFile(path) {
    await until(() => app.execute(CLICK, ['Upload Document']), 'the upload button', 30_000);
    const dialog = await until(async () => (await xdotool('search', '--name', '^Open$')).split('\n')[0], 'the file dialog', 30_000);
    const closed = async () => (await xdotool('search', '--name', '^Open$')) === '';
    // A busy dialog can miss keys that come before it is ready: each attempt types the whole path into
    // the location field again. The field may first take a Return for its completion; the dialog takes
    // the next one.
    for (let attempt = 0; attempt < 6 && !(await closed()); attempt += 1) {
      await xdotool('windowactivate', '--sync', dialog);
      await xdotool('windowfocus', '--sync', dialog);
      await xdotool('key', '--clearmodifiers', 'ctrl+l');
      await xdotool('key', '--clearmodifiers', 'ctrl+a');
      await xdotool('type', '--delay', '10', path);
      for (let press = 0; press < 2 && !(await closed()); press += 1) {
        await xdotool('key', 'Return');
        await until(closed, 'the file dialog closed', 4_000).catch(() => {});
      }
    }
    assert.ok(await closed(), 'the file dialog closed');
  }

  it('imports a 301-page PDF with the page note, and a blank PDF gives the no-text message', async () => {
    const big = join(files, 'handbook.pdf');
    writeFileSync(big, makePdf(Array.from({ length: 301 }, (_, i) => `Handbook page ${i + 1}`)));
    const blank = join(files, 'scan.pdf');
    writeFileSync(blank, makePdf(['', '']));
    await openKnowledge();

    await importFile(big);
    const doc = await until(
      async () => (await select(app, 'SELECT content FROM knowledge_docs WHERE filename = $1', ['handbook.pdf']))[0],
      'the stored PDF',
      60_000,
    );
    const pages = doc.content.split('\n\n');
    assert.equal(pages.length, 301);
    assert.equal(pages[0], 'Handbook page 1');
    assert.equal(pages[299], 'Handbook page 300');
    assert.equal(pages[300], '[Extraction truncated at 300 pages; source PDF has more.]');
    await until(async () => (await pageText(app)).includes('handbook.pdf'), 'the PDF in the list');

    await importFile(blank);
    await until(
      async () =>
        (await pageText(app)).includes(
          'scan.pdf: No text could be extracted. This PDF is likely a scan — OCR is not supported.',
        ),
      'the no-text message',
      60_000,
    );
    assert.deepEqual(await select(app, 'SELECT id FROM knowledge_docs WHERE filename = $1', ['scan.pdf']), []);
  });

  it('imports a page picked from the browser bookmarks under the configuration folder', async () => {
    await standIn.script({
      match: { host: 'tamrik.no', method: 'GET', path: '/notes.html' },
      status: 200,
      headers: { 'content-type': 'text/html; charset=utf-8' },
      body: '<html><head><style>p{}</style></head><body><h1>Team notes</h1><p>Deploys go out on Tuesdays.</p></body></html>',
    });
    await openKnowledge();
    await until(() => app.execute(CLICK, ['Bookmarks']), 'the bookmarks button');
    await until(
      () =>
        app.execute(`return [...document.querySelectorAll('button')].some((b) => b.textContent.includes('Team notes'))`),
      'the bookmark in the picker',
      30_000,
    );
    await app.execute(
      `[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Team notes')).click()`,
    );
    const url = PAGE_URL;
    await until(
      () => app.execute(`return [...document.querySelectorAll('input')].some((i) => i.value === arguments[0])`, [url]),
      'the address taken from the bookmark',
    );
    await until(() => app.execute(CLICK, ['Add URL']), 'the add button');
    const doc = await until(
      async () => (await select(app, 'SELECT content FROM knowledge_docs WHERE filename = $1', [url]))[0],
      'the stored page',
      30_000,
    );
    assert.equal(doc.content, 'Team notes Deploys go out on Tuesdays.');
  });
});
