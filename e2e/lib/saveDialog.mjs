// Answers the program's GTK save dialog as a user would: waits for the window titled `title`, types the
// full path into its name field and presses Return (or Escape to cancel when `path` is null).
import { execFile } from 'node:child_process';
import { until } from './app.mjs';

const xdotool = (...args) =>
  new Promise((resolve) => execFile('xdotool', args, (error, stdout) => resolve(error ? '' : stdout.trim())));

export async function answerSaveDialog(path, { title = 'Save', timeoutMs = 30_000 } = {}) {
  const id = await until(
    async () => (await xdotool('search', '--onlyvisible', '--name', `^${title}$`)).split('\n')[0],
    `the "${title}" dialog`,
    timeoutMs,
  );
  await xdotool('windowfocus', '--sync', id);
  if (path === null) {
    await xdotool('key', 'Escape');
    return;
  }
  // The name field holds the proposed name, partly selected: replace all of it with the whole path.
  await xdotool('key', '--clearmodifiers', 'ctrl+a');
  await xdotool('type', '--delay', '15', path);
  await xdotool('key', 'Return');
}
