// Photographs every screen of the real program, signed in against the stand-in, in the light and the
// dark theme, for comparing two builds pixel by pixel (tools/screens/compare.mjs).
//
//   CORVINA_BIN=build/test/host/corvina scripts/test-session node tools/screens/shoot.mjs <out-folder> [screens|dialogs]
//
// The screens are every route (the signed-out first screen too); the dialogs are those a button of a
// screen opens. Without the last argument, both.
//
// A screen is photographed once it has stopped changing: two pictures half a second apart are equal.
// The display is taken whole, as X draws it.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openAfterWelcome, startApp, until } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';

const [out, only] = process.argv.slice(2);
if (!out) throw new Error('usage: shoot.mjs <out-folder> [screens|dialogs]');
mkdirSync(out, { recursive: true });

const SETTINGS_TABS = ['billing', 'appearance', 'models', 'profile', 'agent', 'notifications'];
const FRAMED = [
  '/chat',
  '/dashboard',
  '/lab',
  '/analytics',
  '/settings',
  ...SETTINGS_TABS.map((tab) => `/settings?tab=${tab}`),
  '/settings/providers',
  '/settings/providers/openai',
  '/my-api-keys',
  '/profile',
  '/credit-balance',
  '/green-ai',
  '/knowledge',
  '/reports',
  '/reports/klima',
  '/reports/total',
  '/reports/models',
  '/reports/kestrel',
  '/reports/compliance',
  '/logs',
  '/logs/requests',
  '/logs/audit',
  '/logs/recall',
  '/help',
  '/help/demo',
];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const fileName = (theme, path) => `${theme}${path.replace(/[/?=]/g, '_')}.png`;
// The display as the user sees it (the driver's own screenshot does not answer under Xvfb).
const grabFile = join(out, '.grab.png');
const grab = () => {
  execFileSync('scrot', ['--overwrite', grabFile]);
  return readFileSync(grabFile);
};

// Animations stopped at their end state and no caret blinking, so a settled screen stays the same.
const STILL = `
  document.activeElement?.blur?.();
  if (!document.getElementById('screens-still')) {
    const style = document.createElement('style');
    style.id = 'screens-still';
    style.textContent = '*, *::before, *::after { animation: none !important; transition: none !important; caret-color: transparent !important; }';
    document.head.append(style);
  }
  return 1;`;

async function settled(app, theme) {
  await until(
    () => app.execute("return document.documentElement.classList.contains('dark') === arguments[0]", [theme === 'dark']),
    `the ${theme} theme`,
    30_000,
  );
  await app.execute(STILL);
  let last = grab();
  for (let i = 0; i < 20; i++) {
    await sleep(500);
    const next = grab();
    if (next.equals(last)) return next;
    last = next;
  }
  console.warn('  still changing after 10 s; taking the last picture');
  return last;
}

// Clicks the shown, enabled button labelled `label`.
const PRESS = `
  const button = [...document.querySelectorAll('button')].find((b) =>
    (b.getAttribute('aria-label') || b.textContent || '').trim() === arguments[0] && !b.disabled && b.offsetParent !== null);
  if (!button) return false;
  button.click();
  return true;`;

// The dialogs a button of a screen opens, each photographed open: [screen, button, name].
const DIALOGS = [
  ['/credit-balance', 'Buy Credits', 'buy-credits'],
  ['/credit-balance', 'Request refund', 'refund'],
];

async function shootDialog(app, theme, [path, label, name]) {
  await openAfterWelcome(app, path, { extraState: { theme } });
  await until(() => app.execute(PRESS, [label]).catch(() => false), `the button ${label}`, 30_000);
  await until(() => app.execute("return !!document.querySelector('[role=dialog]')"), `the dialog of ${label}`, 10_000);
  await sleep(1500);
  writeFileSync(join(out, `${theme}_dialog_${name}.png`), await settled(app, theme));
  console.log(`${theme} dialog ${name}`);
}

async function shoot(app, theme, path) {
  await openAfterWelcome(app, path, { extraState: { theme } });
  await until(() => app.execute("return !!document.querySelector('[role=menubar]')").catch(() => false), 'the frame', 30_000);
  await sleep(1500);
  writeFileSync(join(out, fileName(theme, path)), await settled(app, theme));
  console.log(`${theme} ${path}`);
}

const standIn = await startStandIn();
await standIn.account({ preferredCulture: 'en-US', balance: 50 });
const app = await startApp({ env: standIn.env });
console.log('started');
try {
  for (const theme of only === 'dialogs' ? [] : ['light', 'dark']) {
    // The signed-out first screen. The page being left can write its own copy of the settings over
    // the theme set here, as it unloads; then the step is repeated.
    for (let attempt = 0; ; attempt++) {
      await app.execute(
        `const saved = JSON.parse(localStorage.getItem('kvx-settings') || '{"state":{},"version":5}');
        saved.state.theme = arguments[0];
        localStorage.setItem('kvx-settings', JSON.stringify(saved));`,
        [theme],
      );
      await app.navigate('corvina://localhost/onboarding');
      const shown = await until(
        () =>
          app.execute(
            `return location.pathname === '/onboarding' && document.documentElement.hasAttribute('data-corvina-ready')
              && document.documentElement.classList.contains('dark') === arguments[0]`,
            [theme === 'dark'],
          ),
        'onboarding',
        15_000,
      ).catch((error) => (attempt === 3 ? Promise.reject(error) : false));
      if (shown) break;
    }
    await sleep(1500);
    writeFileSync(join(out, fileName(theme, '/onboarding')), await settled(app, theme));
    console.log(`${theme} /onboarding`);
  }
  await standIn.signInApp(app);
  for (const theme of ['light', 'dark']) {
    // Signed in, the account's theme is the one shown.
    await standIn.account({ theme });
    if (only !== 'dialogs') for (const path of FRAMED) await shoot(app, theme, path);
    if (only !== 'screens') for (const dialog of DIALOGS) await shootDialog(app, theme, dialog);
  }
} finally {
  await standIn.signOutApp(app).catch(() => {});
  await app.close();
  await standIn.close();
  rmSync(grabFile, { force: true });
}
