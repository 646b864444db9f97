// What a built-in lab test is. Each test is one self-contained module that exports `meta` and a
// `run`; tests use the application's own chat call through the shared helpers and no outside
// scripts. Every test's full source ships with the application and is shown in the lab's
// view-source panel, so that anyone can check what a test claims against what it does.

// The description of a built-in test.
export interface LabTestMeta {
  // Test id; the lab definition with this id runs the test.
  id: string;
  // English name.
  name: string;
  // Norwegian name.
  nameNb: string;
  // One paragraph in English: what the test does and proves.
  summary: string;
  // The same in Norwegian.
  summaryNb: string;
  // Icon name, e.g. "target".
  icon: string;
  // Sort priority in the lab's list; lower comes first.
  sortOrder: number;
  // Rough wall-clock estimate, e.g. "~30s".
  durationEstimate: string;
  // True when the test sends real traffic, which is billed to the user.
  hitsLiveApi: boolean;
  // Worst-case cost of one run in USD before compression; 0 for a test that sends no traffic.
  estimatedCostUsd: number;
}

// What a test is run with.
export interface LabTestContext {
  // Appends one line to the live output.
  log(line: string): void;
  // Records a numeric metric; shown in the metrics panel and written into the JSON export.
  metric(name: string, value: number, unit?: string): void;
  // Records one chart point; each distinct series name is one line of the chart.
  chartPoint(series: string, x: number, y: number): void;
  // Abort signal for cooperative cancellation; a test looks at it between turns.
  signal: AbortSignal;
  // Model id chosen by the user in the lab view, handed to `pickTestModel`.
  modelOverride?: string;
}

// One recorded metric.
export interface LabTestMetric {
  // Metric name.
  name: string;
  // Its value.
  value: number;
  // Unit, when the figure has one.
  unit?: string;
}

// One chart point.
export interface LabTestChartPoint {
  // Series (one line of the chart).
  series: string;
  // Horizontal position, usually the turn number.
  x: number;
  // Vertical value.
  y: number;
}

// What a test returns.
export interface LabTestResult {
  // True when the test showed what it set out to prove.
  ok: boolean;
  // One sentence.
  verdict: string;
  // The verdict in Norwegian, when the test gives one.
  verdictNb?: string;
  // Output text; the runner reports what was logged through the context instead.
  output: string;
  // Metrics; the runner reports what was recorded through the context instead.
  metrics: LabTestMetric[];
  // Chart points; the runner reports what was recorded through the context instead.
  chart?: LabTestChartPoint[];
}

// A test's run: from a context to its result.
export type LabTestRunner = (ctx: LabTestContext) => Promise<LabTestResult>;
