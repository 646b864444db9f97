// Lint rules of the Node scripts beside the web UI: the end-to-end tests (e2e/), the stand-in services
// (tools/) and the benchmarks (bench/). scripts/lint runs it from the repository root, so that these
// folders are its base while the packages come from ui/node_modules.
import js from '@eslint/js';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// As in the web UI: a leading underscore marks a binding the syntax needs but the code does not use.
const unused = ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }];

export default tseslint.config(
  { ignores: ['**/node_modules/**'] },
  { languageOptions: { ecmaVersion: 2023, sourceType: 'module', globals: globals.node } },
  { files: ['**/*.{js,mjs}'], extends: [js.configs.recommended], rules: { 'no-unused-vars': unused } },
  {
    files: ['**/*.ts'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    rules: { '@typescript-eslint/no-unused-vars': unused },
  },
);
