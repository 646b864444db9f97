// temporary, not committed: the chat while an answer streams, as a PNG
import { writeFileSync } from 'node:fs';
import { openAfterWelcome, startApp, until } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';
import { CHAT, METRIC_HEADERS, chatDriver, event } from './program.mjs';
const [out, culture, theme] = process.argv.slice(2);
const para = (i) => `Paragraph ${i}: the quarterly figures show **steady growth** in every region, with the northern offices ahead of plan and costs flat; the model \\(y = ax^2 + b\\) fits the data well. Runs of  two spaces stay.  Then a second line\nof the same paragraph follows here.`;
let text = '# Quarterly report\n\nAn introduction with **bold** text.\n\n$$\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}$$\n\n```python\nfor i in range(3):\n    print(i)\n```\n\n## Details\n\n';
for (let i = 1; i <= 14; i++) text += para(i) + '\n\n';
text += 'Last words';
const body1 = event(text);
const body = body1 + event(' and more') + 'data: [DONE]\n\n';
const standIn = await startStandIn();
await standIn.account({ preferredCulture: culture, balance: 1000 });
const app = await startApp({ env: standIn.env });
try {
  await standIn.signInApp(app);
  await openAfterWelcome(app, '/chat', { extraState: theme === 'dark' ? { theme } : {} });
  const drive = chatDriver(app);
  await until(drive.idle, 'chat', 60000);
  await standIn.script({ match: { path: CHAT }, status: 200, headers: METRIC_HEADERS, body, splitAt: [Buffer.byteLength(body1)], slowStreamMs: 60000 });
  await drive.click(culture.startsWith('nb') ? 'Ny samtale' : 'New conversation', '[data-testid=chat-sidebar]');
  await drive.type('Report please');
  await drive.click('Send');
  await until(() => app.execute(`const a = [...document.querySelectorAll('[data-role=assistant]')].at(-1); return a && a.textContent.includes('Last words');`), 'text', 60000);
  await new Promise((r) => setTimeout(r, 3000));
  for (const [name, at] of [['mid', 0.5], ['end', 1]]) {
    await app.execute(`const l = document.querySelector('[data-testid=message-list]'); l.scrollTop = (l.scrollHeight - l.clientHeight) * arguments[0];`, [at]);
    await new Promise((r) => setTimeout(r, 1500));
    writeFileSync(out.replace('.png', `-${name}.png`), await app.screenshot(), 'base64');
  }
  console.log('saved', out);
} finally { await app.close(); await standIn.close(); }
