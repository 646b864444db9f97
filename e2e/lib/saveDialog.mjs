// Answers the program's GTK save dialog as a user would: waits for the window titled `title`, types the
// full path into its name field and presses Return (or Escape to cancel when `path` is null).
import { execFile } from 'node:child_process';
import { until } from './app.mjs';

// A `--sync` step waits for the X server to confirm the focus; without a window manager that
// confirmation can fail to come, so no step may hold the test for longer than this.
const STEP_LIMIT_MS = 10_000;
const xdotool = (...args) =>
  new Promise((resolve) =>
    execFile('xdotool', args, { timeout: STEP_LIMIT_MS }, (error, stdout) => resolve(error ? '' : stdout.trim())),
  );

export async function answerSaveDialog(path, { title = 'Save', timeoutMs = 30_000 } = {}) {
  const search = () => xdotool('search', '--onlyvisible', '--name', `^${title}$`);
  const id = await until(async () => (await search()).split('\n')[0], `the "${title}" dialog`, timeoutMs);
  const closed = async () => (await search()) === '';
  // A busy dialog can miss keys that come before it is ready: each attempt types the whole path again.
  for (let attempt = 0; attempt < 5 && !(await closed()); attempt += 1) {
    await xdotool('windowfocus', '--sync', id);
    if (path === null) {
      await xdotool('key', 'Escape');
    } else {
      // The name field holds the proposed name, partly selected: replace all of it with the whole path.
      await xdotool('key', '--clearmodifiers', 'ctrl+a');
      await xdotool('type', '--delay', '15', path);
      await xdotool('key', 'Return');
    }
    await until(closed, `the "${title}" dialog closed`, 5_000).catch(() => {});
  }
}
