// Start-up and memory of the program beside bare pages in the bare WebKitGTK reference that do a piece
// of the program's work, in one run, alternating: how much of the program's first frame and memory is
// the work itself (its markup, its styles, React building it, its script's parsing), which a bare page
// pays too, and how much is the program's own code.
//
// usage: CORVINA_BIN=<test build> scripts/test-session node bench/frame/bare.mjs [starts]
// (starts of each case, 3 by default). Pinned and locked as every benchmark:
//   CORVINA_BIN=<binary> flock /tmp/corvina-bench.lock taskset -c 6,7 scripts/test-session \
//     node bench/frame/bare.mjs 3
//
// The cases, each started `starts` times, in turn:
//   corvina    the program, signed in with 1,000 conversations, on /chat (as bench/frame/run.mjs)
//   reference  the bare reference's one-line page
//   static     the program's first frame as static HTML: its DOM, taken through the driver as soon as
//              the page set its ready mark (the output says how long after), without its scripts,
//              with the program's built CSS and the files it and its CSS name (fonts)
//   react      the same DOM built by React (the program's bundled version of it) from a tree of that
//              snapshot embedded in the page, with createElement and createRoot, and no code of the
//              program; the snapshot's #root is left empty for it
//   parsed     the static page plus the program's entry scripts (those its HTML loads or preloads),
//              each as the body of a function that is never called: their loading and parsing (for
//              such a body, JavaScriptCore's quick syntax check), none of their running
//   parsed-all the same with every script the page had asked for by the snapshot (its first screen's
//              chunks too)
// The bare pages run in the reference (reference DIR) and report their first frame as it does. Each
// start gives the first frame (ms since the spawn) and, held 10 s after it, the PSS of its process tree.
// Then, if perf works here, one more start of each under perf: the web process's CPU from the spawn to
// the first frame, by library.
// Needs a test build (the seams that report the first frame and reach the stand-in).
import { spawnSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { Script } from 'node:vm';
import { BIN, startApp } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';
import { toElement, treeOf } from './snapshotTree.mjs';
import { buildReference, freshCopy, PERF_HZ, primeHome, pssKiB, recordPerf, REF, ROOT, start } from './startup.mjs';

const runs = Number(process.argv[2] ?? 3);
const HOLD_MS = 10_000;
const UI = join(ROOT, 'ui');
const uiRequire = createRequire(join(UI, 'package.json'));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const load = () => loadavg()[0].toFixed(2);
const mib = (kib) => (kib / 1024).toFixed(1);
const READY_SCRIPT =
  '<script>requestAnimationFrame(() => webkit.messageHandlers.ready.postMessage(performance.now()))</script>';

// The program's first frame on /chat: its DOM without scripts, the tree of #root's children, and the
// files of its own origin it had loaded (its HTML, scripts, CSS, fonts), as Base64 by path.
async function snapshot(home, standIn) {
  const copy = freshCopy(home);
  const app = await startApp({
    env: { ...standIn.env, CORVINA_TEST_REPORT_READY: 'trace' },
    home: { root: copy.root, env: copy.env, remove: async () => copy.remove() },
  });
  try {
    const taken = await app.execute(`
      ${treeOf}
      const copy = document.documentElement.cloneNode(true);
      for (const el of copy.querySelectorAll('script, link[rel=modulepreload]')) el.remove();
      const root = document.getElementById('root');
      // A custom scheme's origin may read "null": the page's own files are those under this base.
      const base = location.protocol + '//' + location.host;
      const html = '<!doctype html>' + copy.outerHTML;
      copy.querySelector('#root').replaceChildren();
      return {
        path: location.pathname,
        html,
        shell: '<!doctype html>' + copy.outerHTML,
        tree: [...root.childNodes].map(treeOf).filter((child) => child !== null),
        rootMarkup: root.innerHTML,
        base,
        now: performance.now(),
        // The scripts it had asked for: its HTML's, and the chunks it preloaded (WebKit keeps no
        // resource timing for a custom scheme).
        scripts: [...document.querySelectorAll('script[src], link[rel=modulepreload]')].map((e) => e.src || e.href),
        urls: [...new Set([
          base + '/index.html',
          ...performance.getEntriesByType('resource').map((e) => e.name),
          ...[...document.querySelectorAll('link[href], script[src], img[src]')].map((e) => e.href || e.src),
        ])].filter((url) => url.startsWith(base + '/')),
      };`);
    if (taken.path !== '/chat') throw new Error(`the program's first screen was ${taken.path}, not /chat`);
    // The page's ready mark, ms since its start, as the host's report of it has it.
    const report = /^corvina-trace (.*)$/m.exec(app.log());
    if (!report) throw new Error(`the program did not report its ready mark:\n${app.log()}`);
    taken.readyAt = JSON.parse(report[1]).at;
    // Its absolute addresses (a stylesheet a screen's chunk added) become the bare page's own.
    for (const key of ['html', 'shell', 'rootMarkup']) taken[key] = taken[key].replaceAll(`${taken.base}/`, '/');
    taken.tree = JSON.parse(JSON.stringify(taken.tree).replaceAll(`${taken.base}/`, '/'));
    // The files its CSS names (fonts, images) too, whether the page had fetched them yet or not.
    const files = {};
    for (let urls = taken.urls; urls.length;) {
      Object.assign(files, await fetchInPage(app, urls));
      const named = Object.entries(files)
        .filter(([path]) => path.endsWith('.css'))
        .flatMap(([path, data]) =>
          [
            ...Buffer.from(data, 'base64')
              .toString('utf8')
              .matchAll(/url\(["']?([^"')]+)["']?\)/g),
          ]
            .filter(([, ref]) => !ref.startsWith('data:'))
            .map(([, ref]) => new URL(ref, `${taken.base}${path}`).pathname),
        );
      urls = [...new Set(named.filter((p) => !(p in files)).map((p) => taken.base + p))];
    }
    return { ...taken, files };
  } finally {
    await app.close();
  }
}

// The files at `urls` (of the page's own origin) as the page fetches them, Base64 by path.
async function fetchInPage(app, urls) {
  const files = await app.executeAsync(
    `const done = arguments[arguments.length - 1];
    const base64 = (buffer) => {
      let text = '';
      const bytes = new Uint8Array(buffer);
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    const read = (url) => fetch(url).then((r) => {
      if (!r.ok) throw new Error(url + ': ' + r.status);
      return r.arrayBuffer();
    });
    Promise.all(arguments[0].map((url) => read(url).then((b) => [new URL(url).pathname, base64(b)])))
      .then(done, (e) => done({ error: String(e) }));`,
    [urls],
  );
  if (files.error) throw new Error(`could not read the program's files: ${files.error}`);
  return Object.fromEntries(files);
}

// A folder the reference serves: the program's files, and `html` as its index.html.
function pageFolder(dir, name, files, html) {
  const folder = join(dir, name);
  for (const [path, data] of Object.entries(files)) {
    mkdirSync(dirname(join(folder, path)), { recursive: true });
    writeFileSync(join(folder, path), Buffer.from(data, 'base64'));
  }
  writeFileSync(join(folder, 'index.html'), html);
  return folder;
}

const beforeBodyEnd = (html, insert) => html.replace(/<\/body>(?![\s\S]*<\/body>)/, `${insert}</body>`);

// The program's scripts at `paths`, each made into a classic script whose whole text is the body of a
// function never called: its module syntax (imports, exports, import.meta) goes, since a function cannot
// hold it, and the rest must still parse.
function unusedScripts(files, paths) {
  return paths.map((path, i) => {
    const text = Buffer.from(files[path], 'base64')
      .toString('utf8')
      .replace(/\bimport\s*(?:[\w$]+\s*,?\s*)?(?:\{[^}]*\}|\*\s*as\s+[\w$]+)?\s*(?:from\s*)?["'][^"']+["']\s*;?/g, '')
      .replace(/\bexport\s*\{[^}]*\}\s*;?/g, '')
      .replaceAll('import.meta', '({ url: "" })');
    const source = `async function unusedScript${i}() {\n${text}\n}\n`;
    try {
      new Script(source, { filename: path });
    } catch (error) {
      throw new Error(`${path} does not parse as a function's body: ${error.message}`, { cause: error });
    }
    return { path: `/unused${i}.js`, source };
  });
}

// The scripts the program's HTML loads or preloads; and those and every chunk the page had asked for
// by the snapshot (its first screen's), in the page's order.
function scriptsOf(taken) {
  const html = Buffer.from(taken.files['/index.html'], 'base64').toString('utf8');
  const entry = [...html.matchAll(/<(?:script|link)[^>]*?(?:src|href)="(\/[^"]+\.js)"/g)].map((m) => m[1]);
  if (!entry.length) throw new Error("no scripts in the program's index.html");
  const asked = taken.scripts.map((url) => url.replace(taken.base, '')).filter((path) => path in taken.files);
  return { entry, all: [...new Set([...entry, ...asked])] };
}

// The react page's script: bareReactPage.mjs with the program's React, for production, minified.
async function bundleReactPage() {
  const { rolldown } = await import(uiRequire.resolve('rolldown'));
  const bundle = await rolldown({
    input: join(ROOT, 'bench/frame/bareReactPage.mjs'),
    resolve: { modules: ['node_modules', join(UI, 'node_modules')] },
    transform: { define: { 'process.env.NODE_ENV': '"production"' } },
    logLevel: 'silent',
  });
  const { output } = await bundle.generate({ format: 'iife', minify: true });
  await bundle.close();
  return output[0].code;
}

// Whether React, given the tree, writes the same elements as the snapshot (tag names in order).
function sameElements(tree, rootMarkup) {
  const { createElement, Fragment } = uiRequire('react');
  const { renderToStaticMarkup } = uiRequire('react-dom/server');
  const markup = renderToStaticMarkup(
    createElement(Fragment, null, ...tree.map((child) => toElement(child, createElement))),
  );
  const tags = (html) => [...html.matchAll(/<([a-zA-Z][\w-]*)/g)].map((m) => m[1].toLowerCase()).join(' ');
  return { same: tags(markup) === tags(rootMarkup), elements: tags(rootMarkup).split(' ').length };
}

function makePages(dir, taken) {
  const { html, shell, tree, files } = taken;
  const staticHtml = beforeBodyEnd(html, READY_SCRIPT);
  const scripts = scriptsOf(taken);
  const parsedPage = (name, paths) => {
    const unused = unusedScripts(files, paths);
    const folder = pageFolder(
      dir,
      name,
      files,
      beforeBodyEnd(html, unused.map((s) => `<script src="${s.path}"></script>`).join('') + READY_SCRIPT),
    );
    for (const s of unused) writeFileSync(join(folder, s.path), s.source);
    return folder;
  };
  return {
    static: pageFolder(dir, 'static', files, staticHtml),
    react: (reactScript) => {
      const folder = pageFolder(
        dir,
        'react',
        files,
        beforeBodyEnd(
          shell,
          `<script type="application/json" id="snapshot-tree">${JSON.stringify(tree).replaceAll('<', '\\u003c')}</script>` +
            '<script src="/bare-react.js"></script>',
        ),
      );
      writeFileSync(join(folder, 'bare-react.js'), reactScript);
      return folder;
    },
    parsed: parsedPage('parsed', scripts.entry),
    'parsed-all': parsedPage('parsed-all', scripts.all),
    scripts,
  };
}

// The web process's CPU in one start, from its spawn to its first frame, by library: the samples of
// the process whose main thread is WebKit's web process.
function webCpuByLibrary(file) {
  const script = spawnSync('perf', ['script', '-i', file, '-F', 'comm,pid,tid,ip,dso'], {
    encoding: 'utf8',
    maxBuffer: 1 << 30,
  });
  const samples = script.stdout
    .split('\n')
    .map((line) => /^\s*(.+?)\s+(\d+)\/(\d+)\s+\S+\s+\((.*)\)\s*$/.exec(line))
    .filter(Boolean)
    .map(([, comm, pid, tid, dso]) => ({ comm, pid, tid, dso }));
  const web = new Set(samples.filter((s) => s.pid === s.tid && s.comm.startsWith('WebKitWebProc')).map((s) => s.pid));
  const kind = (dso) =>
    /libjavascriptcore/.test(dso)
      ? 'JavaScriptCore'
      : /libwebkit2gtk/.test(dso)
        ? 'WebCore and WebKit'
        : dso === '[kernel.kallsyms]'
          ? 'kernel'
          : /\/ld-linux/.test(dso)
            ? 'ld.so'
            : /\/libc\.so/.test(dso)
              ? 'libc'
              : /\.so/.test(dso)
                ? dso.split('/').pop()
                : 'JIT code and other';
  const ms = {};
  for (const s of samples.filter((x) => web.has(x.pid))) ms[kind(s.dso)] = (ms[kind(s.dso)] ?? 0) + 1000 / PERF_HZ;
  return ms;
}

const perfWorks = () =>
  spawnSync('perf', ['stat', '-e', 'instructions', 'true'], { stdio: 'ignore' }).status === 0 &&
  spawnSync('perf', ['stat', '-e', 'cpu-clock', 'true'], { stdio: 'ignore' }).status === 0;

buildReference();
const standIn = await startStandIn();
const home = await primeHome(standIn);
const dir = mkdtempSync(join(tmpdir(), 'corvina-bare-'));
try {
  const taken = await snapshot(home, standIn);
  const pages = makePages(dir, taken);
  const reactFolder = pages.react(await bundleReactPage());
  const check = sameElements(taken.tree, taken.rootMarkup);
  const kib = (paths) => paths.reduce((sum, p) => sum + Buffer.from(taken.files[p], 'base64').length, 0) / 1024;
  console.log(
    `snapshot of /chat at the ready mark: ${(taken.html.length / 1024).toFixed(0)} KiB of HTML, ${check.elements} elements under #root; React builds ${check.same ? 'the same elements' : 'DIFFERENT elements (see the react page)'}; ${Object.keys(taken.files).length} files of its own (${kib(Object.keys(taken.files)).toFixed(0)} KiB)`,
  );
  console.log(
    `snapshot taken ${(taken.now - taken.readyAt).toFixed(0)} ms after the ready mark; scripts as functions never called: parsed ${pages.scripts.entry.join(', ')} (${kib(pages.scripts.entry).toFixed(0)} KiB), parsed-all ${pages.scripts.all.length} scripts the page had asked for by the snapshot (${kib(pages.scripts.all).toFixed(0)} KiB)`,
  );
  if (process.env.BENCH_KEEP_PAGES) {
    cpSync(dir, process.env.BENCH_KEEP_PAGES, { recursive: true });
    console.log(`pages kept in ${process.env.BENCH_KEEP_PAGES}`);
  }

  const program = (hold) => {
    const copy = freshCopy(home);
    return start(BIN, 'corvina-ready', { ...copy.env, ...standIn.env }, hold).finally(() => copy.remove());
  };
  const bare = (folder) => (hold) => start(REF, 'reference-ready', {}, hold, pssKiB, folder ? [folder] : []);
  const cases = [
    { name: 'corvina', run: program },
    { name: 'reference', run: bare() },
    { name: 'static', run: bare(pages.static) },
    { name: 'react', run: bare(reactFolder) },
    { name: 'parsed', run: bare(pages.parsed) },
    { name: 'parsed-all', run: bare(pages['parsed-all']) },
  ];
  for (const c of cases) c.results = [];
  for (let i = 0; i < runs; i++) for (const c of cases) c.results.push({ ...(await c.run(HOLD_MS)), load: load() });

  const refMs = median(cases[1].results.map((r) => r.ms));
  const refPss = median(cases[1].results.map((r) => r.pss.total));
  console.log(
    `\nfirst frame (ms since the spawn) and process tree PSS ${HOLD_MS / 1000} s after it (MiB), median of ${runs} starts each, alternating:`,
  );
  console.log(
    'case        first frame  (each start)        / ref  PSS total  / ref  program    web  web anon  network  load (1 min, at each start)',
  );
  for (const { name, results } of cases) {
    const ms = median(results.map((r) => r.ms));
    const part = (f) => median(results.map((r) => f(r.pss)));
    const total = part((p) => p.total);
    console.log(
      [
        name.padEnd(11),
        ms.toFixed(0).padStart(11),
        `  (${results.map((r) => r.ms.toFixed(0)).join(', ')})`.padEnd(22),
        (ms / refMs).toFixed(2).padStart(5),
        mib(total).padStart(10),
        (total / refPss).toFixed(2).padStart(6),
        mib(part((p) => p.program)).padStart(8),
        mib(part((p) => p.web)).padStart(6),
        mib(part((p) => p.webKinds.anonymous ?? 0)).padStart(9),
        mib(part((p) => p.network)).padStart(8),
        `  ${results.map((r) => r.load).join(' ')}`,
      ].join(' '),
    );
  }

  if (!perfWorks()) {
    console.log('\nperf does not work here: no CPU by library');
  } else {
    console.log('\nweb process CPU from the spawn to the first frame, one start each under perf (ms):');
    const byCase = [];
    for (const c of cases) {
      const { result, file } = await recordPerf(`bare-${c.name}`, () => c.run(0));
      byCase.push({ name: c.name, ms: result.ms, cpu: webCpuByLibrary(file), load: load() });
      rmSync(file, { force: true });
    }
    const named = ['JavaScriptCore', 'WebCore and WebKit', 'kernel', 'ld.so', 'libc', 'JIT code and other'];
    const others = (cpu) => Object.entries(cpu).filter(([k]) => !named.includes(k));
    console.log(
      'case        first frame  web CPU  JavaScriptCore  WebCore+WebKit  kernel  ld.so   libc  JIT/other  other libs  load',
    );
    for (const { name, ms, cpu, load: at } of byCase) {
      const total = Object.values(cpu).reduce((a, b) => a + b, 0);
      const of = (k) => (cpu[k] ?? 0).toFixed(0);
      const rest = others(cpu).reduce((a, [, v]) => a + v, 0);
      console.log(
        [
          name.padEnd(11),
          ms.toFixed(0).padStart(11),
          total.toFixed(0).padStart(8),
          of('JavaScriptCore').padStart(15),
          of('WebCore and WebKit').padStart(15),
          of('kernel').padStart(7),
          of('ld.so').padStart(6),
          of('libc').padStart(6),
          of('JIT code and other').padStart(10),
          rest.toFixed(0).padStart(11),
          ` ${at}`,
        ].join(' '),
      );
    }
    for (const { name, cpu } of byCase) {
      const top = others(cpu)
        .sort((a, b) => b[1] - a[1])
        .slice(0, 5)
        .map(([k, v]) => `${k} ${v.toFixed(0)}`);
      console.log(`  ${name}, other libraries: ${top.join(', ')}`);
    }
  }
  console.log(
    `\nload average at the end: ${loadavg()
      .map((l) => l.toFixed(2))
      .join(' ')}`,
  );
} finally {
  rmSync(dir, { recursive: true, force: true });
  await home.remove();
  await standIn.close();
}
