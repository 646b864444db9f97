// CSV fields. Text that can come from outside is guarded against spreadsheet formulas: a field that
// begins with =, +, -, @, a tab or a carriage return gets a leading apostrophe and is quoted.
const FORMULA_START = /^[=+\-@\t\r]/;

export function quoteCsv(text: string): string {
  return `"${text.replace(/"/g, '""')}"`;
}

// A text field from outside: quoted when it needs it, and never read as a formula.
export function guardCsvText(text: string): string {
  if (FORMULA_START.test(text)) return quoteCsv(`'${text}`);
  return /[",\r\n]/.test(text) ? quoteCsv(text) : text;
}

// The organisation column is always quoted; the guard applies inside the quotes.
export function quotedCsvText(text: string): string {
  return quoteCsv(FORMULA_START.test(text) ? `'${text}` : text);
}
