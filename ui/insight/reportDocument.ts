// The frame of the PDF reports: A4 pages with a coloured header band, the user and period lines,
// section headings, the two table looks and a footer with the product line and page numbers.
// All lengths are points; y runs from the top edge down to a text's baseline.
import { jsPDF } from 'jspdf';
import { autoTable, type RowInput, type Styles, type UserOptions } from 'jspdf-autotable';
import { loadReportFonts, REPORT_FONT, type ReportFontFiles, type ReportFontStyle } from './reportFonts';

export type Rgb = [number, number, number];

// The maker's company name in the header band.
export const REPORT_BRAND_NAME = 'Tamrik AS';

export const REPORT_ACCENT_RGB: Rgb = [0, 180, 216];
export const REPORT_TEXT_RGB: Rgb = [13, 17, 23];
export const REPORT_MUTED_RGB: Rgb = [125, 133, 144];
const WHITE: Rgb = [255, 255, 255];
const TABLE_BODY_TEXT_RGB: Rgb = [80, 80, 80];
const TABLE_STRIPE_RGB: Rgb = [245, 245, 245];

export const REPORT_MARGIN = 48;
export const REPORT_CONTENT_TOP = 134;
const HEADER_BAND_HEIGHT = 64;
// A table reaching this close to the bottom edge goes on on a new page, this far below the top.
const TABLE_PAGE_MARGIN = 40;
const FOOTER_FROM_BOTTOM = 24;
export const LINE_HEIGHT_FACTOR = 1.15;

export interface ReportLabels {
  title: string;
  periodFieldLabel: string;
  periodLabel: string;
  pageLabel: string;
  of: string;
  poweredBy: string;
}

export interface ReportFrame {
  doc: jsPDF;
  // Where the content starts on page one.
  y: number;
  margin: number;
  pageWidth: number;
}

// The header date is Norwegian in either interface language: 14. desember 2026.
export function formatReportDate(date: Date): string {
  return new Intl.DateTimeFormat('nb-NO', { day: 'numeric', month: 'long', year: 'numeric' }).format(date);
}

// The faces of each document, registered when first used: the writer parses a face as it is
// registered, and most reports never print in italic.
const documentFaces = new WeakMap<jsPDF, { files: ReportFontFiles; registered: Set<ReportFontStyle> }>();

function registerFace(doc: jsPDF, style: ReportFontStyle): void {
  const faces = documentFaces.get(doc);
  if (!faces || faces.registered.has(style)) return;
  const fileName = `${REPORT_FONT}-${style}.ttf`;
  doc.addFileToVFS(fileName, faces.files[style]);
  doc.addFont(fileName, REPORT_FONT, style, undefined, 'Identity-H');
  faces.registered.add(style);
}

export function setReportFont(doc: jsPDF, style: ReportFontStyle, size: number, colour: Rgb): void {
  registerFace(doc, style);
  doc.setFont(REPORT_FONT, style);
  doc.setFontSize(size);
  doc.setTextColor(...colour);
}

export async function startReportDocument(
  userName: string,
  userEmail: string,
  labels: ReportLabels,
): Promise<ReportFrame> {
  const fonts = await loadReportFonts();
  const doc = new jsPDF({ orientation: 'portrait', unit: 'pt', format: 'a4', compress: true, putOnlyUsedFonts: true });
  documentFaces.set(doc, { files: fonts, registered: new Set() });
  // Tables set their fonts themselves, by name.
  registerFace(doc, 'normal');
  registerFace(doc, 'bold');
  doc.setLineHeightFactor(LINE_HEIGHT_FACTOR);
  const pageWidth = doc.internal.pageSize.getWidth();

  doc.setFillColor(...REPORT_ACCENT_RGB);
  doc.rect(0, 0, pageWidth, HEADER_BAND_HEIGHT, 'F');
  setReportFont(doc, 'bold', 20, WHITE);
  doc.text(REPORT_BRAND_NAME, REPORT_MARGIN, 36);
  setReportFont(doc, 'normal', 11, WHITE);
  doc.text(labels.title, REPORT_MARGIN, 52);
  setReportFont(doc, 'normal', 9, WHITE);
  doc.text(formatReportDate(new Date()), pageWidth - REPORT_MARGIN, 52, { align: 'right' });

  setReportFont(doc, 'bold', 10, REPORT_TEXT_RGB);
  const userLine = userName || userEmail;
  if (userLine) doc.text(userLine, REPORT_MARGIN, 96);
  setReportFont(doc, 'normal', 9, REPORT_MUTED_RGB);
  doc.text(`${labels.periodFieldLabel}: ${labels.periodLabel}`, REPORT_MARGIN, 110);

  return { doc, y: REPORT_CONTENT_TOP, margin: REPORT_MARGIN, pageWidth };
}

export function drawSectionHeading(doc: jsPDF, text: string, y: number, x = REPORT_MARGIN): number {
  setReportFont(doc, 'bold', 11, REPORT_ACCENT_RGB);
  doc.text(text.toUpperCase(), x, y);
  return y + 12;
}

// A text broken into lines that fit between the margins, drawn from (margin, y); the number of lines.
export function drawParagraph(
  doc: jsPDF,
  text: string,
  y: number,
  style: ReportFontStyle,
  size: number,
  colour: Rgb,
): number {
  setReportFont(doc, style, size, colour);
  const width = doc.internal.pageSize.getWidth() - 2 * REPORT_MARGIN;
  const lines = doc.splitTextToSize(text, width) as string[];
  doc.text(lines, REPORT_MARGIN, y, { lineHeightFactor: LINE_HEIGHT_FACTOR });
  return lines.length;
}

function lastTableEnd(doc: jsPDF): number {
  return (doc as jsPDF & { lastAutoTable?: { finalY?: number } }).lastAutoTable?.finalY ?? 0;
}

const tableFrame = (startY: number): Partial<UserOptions> => ({
  startY,
  margin: { left: REPORT_MARGIN, right: REPORT_MARGIN, top: TABLE_PAGE_MARGIN, bottom: TABLE_PAGE_MARGIN },
  pageBreak: 'auto',
  rowPageBreak: 'auto',
});

// The plain look: no lines, fills or head row; a bold first column of a fixed width and a
// right-aligned second one. Gives the y where the table ended.
export function drawKeyValueTable(
  doc: jsPDF,
  startY: number,
  rows: [string, string][],
  firstColumnWidth: number,
): number {
  autoTable(doc, {
    ...tableFrame(startY),
    theme: 'plain',
    showHead: false,
    body: rows,
    styles: {
      font: REPORT_FONT,
      fontStyle: 'normal',
      fontSize: 10,
      cellPadding: 6,
      textColor: REPORT_TEXT_RGB,
      lineWidth: 0,
      overflow: 'linebreak',
    },
    columnStyles: {
      0: { fontStyle: 'bold', cellWidth: firstColumnWidth },
      1: { halign: 'right', cellWidth: 'auto' },
    },
  });
  return lastTableEnd(doc);
}

export interface DataTable {
  head: string[];
  body: RowInput[];
  fontSize: number;
  cellPadding: number;
  // Per column index: a fixed width, right alignment, a text colour of its own.
  columns?: Record<number, Partial<Pick<Styles, 'cellWidth' | 'halign' | 'textColor'>>>;
}

// The striped look: a head row in the accent colour with white bold text, repeated on every page;
// grey body text with the first body row and every second one after it on light grey. Gives the y
// where the table ended.
export function drawDataTable(doc: jsPDF, startY: number, table: DataTable): number {
  const columns = table.columns ?? {};
  autoTable(doc, {
    ...tableFrame(startY),
    theme: 'striped',
    showHead: 'everyPage',
    head: [table.head],
    body: table.body,
    styles: {
      font: REPORT_FONT,
      fontStyle: 'normal',
      fontSize: table.fontSize,
      cellPadding: table.cellPadding,
      lineWidth: 0,
      overflow: 'linebreak',
    },
    headStyles: { fillColor: REPORT_ACCENT_RGB, textColor: WHITE, fontStyle: 'bold' },
    bodyStyles: { fillColor: WHITE, textColor: TABLE_BODY_TEXT_RGB },
    alternateRowStyles: { fillColor: TABLE_STRIPE_RGB },
    columnStyles: columns,
    // A head cell stands where its column's figures stand.
    didParseCell: (data) => {
      if (data.section === 'head') data.cell.styles.halign = columns[data.column.index]?.halign ?? 'left';
    },
  });
  return lastTableEnd(doc);
}

export function finishReportDocument(doc: jsPDF, labels: ReportLabels): Uint8Array {
  const pages = doc.getNumberOfPages();
  const width = doc.internal.pageSize.getWidth();
  const y = doc.internal.pageSize.getHeight() - FOOTER_FROM_BOTTOM;
  for (let page = 1; page <= pages; page += 1) {
    doc.setPage(page);
    setReportFont(doc, 'normal', 8, REPORT_MUTED_RGB);
    doc.text(labels.poweredBy, REPORT_MARGIN, y);
    doc.text(`${labels.pageLabel} ${page} ${labels.of} ${pages}`, width - REPORT_MARGIN, y, { align: 'right' });
  }
  return new Uint8Array(doc.output('arraybuffer'));
}
