// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { jsPDF } from 'jspdf';
import { describe, expect, it } from 'vitest';
import { translations } from '../testing/dictionaries';
import type { TextTree } from '../foundation/i18n/shape';

type Font = { cmap: { unicode: { codeMap: Record<number, number> } } };
const open = (jsPDF as unknown as { API: { TTFFont: { open(bytes: Uint8Array): Font } } }).API.TTFFont.open;

function texts(tree: TextTree | string): string[] {
  return typeof tree === 'string' ? [tree] : Object.values(tree).flatMap(texts);
}

// Every text a report prints: the report sections of both languages, the fixed column heads, the
// grouping and minus signs of nb-NO numbers and the units of the scaled figures.
const printed = [
  ...(['en', 'nb'] as const).flatMap((language) => texts(translations[language].reports as TextTree)),
  'Verdi SI-base # — % 0123456789 .,e+-',
  new Intl.NumberFormat('nb-NO').format(-1234567.5),
  'kWh Wh mWh µWh kg g mg µg L mL µL t min s ms m² cm² mm² µm²',
  'USD EUR NOK SEK DKK Tamrik AS',
].join('');

describe('the cut report faces', () => {
  it.each(['DejaVuSans', 'DejaVuSans-Bold', 'DejaVuSans-Oblique'])('%s has a glyph for every printed sign', (face) => {
    const codeMap = open(new Uint8Array(readFileSync(join(import.meta.dirname, 'fonts', `${face}.ttf`)))).cmap.unicode
      .codeMap;
    const missing = [...new Set(printed)].filter((sign) => !codeMap[sign.codePointAt(0)!] && sign !== ' ');
    expect(missing).toEqual([]);
  });
});
