// The web UI's layers, checked by scripts/lint (`npm run layers`). From the bottom up:
//   ui/host            the bridge to the native host; imports nothing of the UI above it
//   ui/foundation      the ground floor; imports only itself and ui/host
//   ui/<subsystem>     account, billing, chat, insight, lab, models: the foundation, ui/host and the
//                      other subsystems' front doors (index.ts, screens.ts, and the few views another
//                      subsystem's screen embeds, each from its own module), never the frame
//   ui/frame, main.tsx the frame, which wires the program together and may import anything
// A view (.tsx) talks to the host through a service module: it may import types from ui/host, no values.
// Tests and test support (*.test.*, ui/testing, the fake host) stand beside the layers, not in them.

const subsystems = '(account|billing|chat|insight|lab|models)';
const tests =
  '[.]test[.][jt]sx?$|(^|/)testing/|[tT]estSupport[.]ts$|^foundation/testWindow[.]ts$|^host/fake(Host|Sql)[.]ts$';
// Outside the UI's own folders: packages, Node's own modules and the host's fixed configuration.
const outside = '^node_modules/|^[.][.]/host/config/';
// Views that another subsystem's screen draws, imported from their own modules: through screens.ts the
// embedding screen's chunk would pull in every screen that list names.
const embeddedViews =
  '^(billing/BalanceChip|models/views/(ModelPicker|PriceMultiplierBar|RoutingModeSettings)|account/HonestSplitExplainer)[.]tsx$';

export default {
  forbidden: [
    {
      name: 'host-stays-below',
      comment: 'ui/host is the bottom layer: it imports nothing of the UI above it.',
      severity: 'error',
      from: { path: '^host/', pathNot: tests },
      to: { pathNot: `^host/|${outside}`, dependencyTypesNot: ['core'] },
    },
    {
      name: 'foundation-imports-host-only',
      comment: 'The foundation imports only itself and ui/host; what it needs from above it declares as ports.',
      severity: 'error',
      from: { path: '^foundation/', pathNot: tests },
      to: { pathNot: `^(foundation|host)/|${outside}`, dependencyTypesNot: ['core'] },
    },
    {
      name: 'subsystem-not-frame',
      comment: 'A subsystem never imports the frame; the frame composes subsystems.',
      severity: 'error',
      from: { path: `^${subsystems}/`, pathNot: tests },
      to: { path: '^frame/|^main[.]tsx$' },
    },
    {
      name: 'subsystem-through-front-doors',
      comment: "A subsystem reaches another only through that one's index.ts, screens.ts or an embedded view.",
      severity: 'error',
      from: { path: `^${subsystems}/`, pathNot: tests },
      to: { path: `^${subsystems}/`, pathNot: [`^$1/`, `^${subsystems}/(index|screens)[.]ts$`, embeddedViews] },
    },
    {
      name: 'view-not-host-values',
      comment: 'A view calls the host through a service module; it may import types from ui/host only.',
      severity: 'error',
      from: { path: '[.]tsx$', pathNot: tests },
      to: { path: '^host/', dependencyTypesNot: ['type-only'] },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    // ui/node_modules is a link in extra worktrees; keep its packages under node_modules/.
    preserveSymlinks: true,
    exclude: { path: '^(dist|node_modules)/' },
    // Type-only imports are told apart from value imports only before the TypeScript compile.
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs', '.json'] },
    reporterOptions: { text: { highlightFocused: false } },
  },
};
