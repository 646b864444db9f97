// Compares two sets of screen pictures (tools/screens/shoot.mjs) pixel by pixel.
//
//   node tools/screens/compare.mjs <before> <after> [<before-again>]
//
// With a third set, taken from the same build as the first, the pixels that differ between those two
// runs (a clock, a relative time) are what truly varies: they and the rest of their line of text (the
// clock's other digits, which happened to match between those two runs: ACROSS pixels to each side,
// ALONG above and below) are left out of the comparison.
// Prints one line per picture and ends with status 1 when any picture differs elsewhere.
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const require = createRequire(new URL('../../ui/package.json', import.meta.url));
const { decode } = require('fast-png');

const [before, after, again] = process.argv.slice(2);
if (!before || !after) throw new Error('usage: compare.mjs <before> <after> [<before-again>]');

const read = (dir, name) => decode(readFileSync(join(dir, name)));
const ACROSS = 128;
const ALONG = 8;

function widened(pixels, width, height) {
  const out = new Set();
  for (const p of pixels) {
    const [x, y] = [p % width, Math.floor(p / width)];
    for (let dy = -ALONG; dy <= ALONG; dy++)
      for (let dx = -ACROSS; dx <= ACROSS; dx++) {
        const [nx, ny] = [x + dx, y + dy];
        if (nx >= 0 && ny >= 0 && nx < width && ny < height) out.add(ny * width + nx);
      }
  }
  return out;
}

function differing(a, b) {
  const out = new Set();
  if (a.width !== b.width || a.height !== b.height) return null;
  const step = a.channels;
  for (let i = 0, p = 0; i < a.data.length; i += step, p++) {
    for (let c = 0; c < Math.min(3, step); c++)
      if (a.data[i + c] !== b.data[i + c]) {
        out.add(p);
        break;
      }
  }
  return out;
}

let failed = 0;
const names = readdirSync(before).filter((n) => n.endsWith('.png') && !n.startsWith('.'));
const missing = readdirSync(after).filter((n) => n.endsWith('.png') && !n.startsWith('.') && !names.includes(n));
for (const name of missing) {
  console.log(`ONLY AFTER  ${name}`);
  failed++;
}
for (const name of names.sort()) {
  let b;
  try {
    b = read(after, name);
  } catch {
    console.log(`MISSING     ${name}`);
    failed++;
    continue;
  }
  const a = read(before, name);
  const diff = differing(a, b);
  if (diff === null) {
    console.log(`SIZE        ${name}: ${a.width}x${a.height} against ${b.width}x${b.height}`);
    failed++;
    continue;
  }
  const varies = widened(again ? (differing(a, read(again, name)) ?? []) : [], a.width, a.height);
  const real = [...diff].filter((p) => !varies.has(p));
  if (real.length === 0) {
    console.log(`same        ${name}${varies.size ? ` (${varies.size} varying pixels left out)` : ''}`);
    continue;
  }
  failed++;
  const box = [Infinity, Infinity, -Infinity, -Infinity];
  for (const p of real) {
    const [x, y] = [p % a.width, Math.floor(p / a.width)];
    box[0] = Math.min(box[0], x);
    box[1] = Math.min(box[1], y);
    box[2] = Math.max(box[2], x);
    box[3] = Math.max(box[3], y);
  }
  console.log(`DIFFERS     ${name}: ${real.length} pixels in ${box[0]},${box[1]}-${box[2]},${box[3]}${varies.size ? ` (${varies.size} varying left out)` : ''}`);
}
console.log(`${names.length} pictures, ${failed} differ`);
process.exit(failed ? 1 : 0);
