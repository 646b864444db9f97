// The typeface of the PDF reports: DejaVu Sans, bundled with the web UI and embedded (as a subset of
// the glyphs used) in each report, so that "CO₂", "≈", "→" and "−" print as themselves; the PDF
// standard fonts cannot. The faces are cut down by scripts/report-fonts.
import boldUrl from './fonts/DejaVuSans-Bold.ttf?url';
import italicUrl from './fonts/DejaVuSans-Oblique.ttf?url';
import regularUrl from './fonts/DejaVuSans.ttf?url';

export const REPORT_FONT = 'DejaVuSans';

export type ReportFontStyle = 'normal' | 'bold' | 'italic';

// Each face as a binary string (one character per byte), the form the PDF writer takes from its
// virtual file system without decoding Base64 first.
export type ReportFontFiles = Record<ReportFontStyle, string>;

const URLS: Record<ReportFontStyle, string> = { normal: regularUrl, bold: boldUrl, italic: italicUrl };

export function bytesToBinaryString(bytes: Uint8Array): string {
  const chunks: string[] = [];
  const step = 0x2000;
  for (let at = 0; at < bytes.length; at += step) {
    chunks.push(String.fromCharCode(...bytes.subarray(at, at + step)));
  }
  return chunks.join('');
}

async function fetchFace(url: string): Promise<string> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Could not load the report font (${url}): HTTP ${response.status}`);
  return bytesToBinaryString(new Uint8Array(await response.arrayBuffer()));
}

let cached: Promise<ReportFontFiles> | null = null;

// Loaded once per window on the first report; a failed load is tried again on the next one.
export function loadReportFonts(): Promise<ReportFontFiles> {
  cached ??= Promise.all([fetchFace(URLS.normal), fetchFace(URLS.bold), fetchFace(URLS.italic)]).then(
    ([normal, bold, italic]) => ({ normal, bold, italic }),
    (error: unknown) => {
      cached = null;
      throw error;
    },
  );
  return cached;
}
