// Every key the web UI's code can ask the dictionary for must have a text in both halves: a missing one
// shows as the raw key on screen. The code is read with the TypeScript compiler, so keys held in tables
// count as well as those passed to `t` and `translate`, and a key built from a template is expanded
// over the values its parts are typed to take.
import { readdirSync } from 'node:fs';
import { join, relative } from 'node:path';
import ts from 'typescript';
import { RUNTIME_KEYS } from '../../testing/dictionaryRuntimeKeys';
import { translations } from '../../testing/dictionaries';
import { translate, type Language } from './index';

const UI_ROOT = join(import.meta.dirname, '..', '..');
const LANGUAGES: Language[] = ['en', 'nb'];
const SECTIONS = new Set(Object.keys(translations.en));

function sourceFiles(dir: string, out: string[] = []): string[] {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name === 'dist' || entry.name === 'testing') continue;
    const path = join(dir, entry.name);
    if (entry.isDirectory()) sourceFiles(path, out);
    else if (/\.tsx?$/.test(entry.name) && !/\.test\.tsx?$|\.d\.ts$/.test(entry.name)) out.push(path);
  }
  return out;
}

const KEY_LIKE = /^[a-z][A-Za-z]*(\.[A-Za-z0-9-]+)+$/;
const names = (text: string) => SECTIONS.has(text.split('.')[0]);

// The literal values a type can take, or null when it can take others too.
function literalValues(type: ts.Type): string[] | null {
  const parts = type.isUnion() ? type.types : [type];
  const out: string[] = [];
  for (const part of parts) {
    if (part.isStringLiteral() || part.isNumberLiteral()) out.push(String(part.value));
    else return null;
  }
  return out;
}

interface Use {
  key: string;
  where: string;
}

function collect(): { literals: Use[]; templates: { pattern: string; keys: string[] | null; where: string }[] } {
  const files = sourceFiles(UI_ROOT);
  const program = ts.createProgram(files, {
    strict: true,
    jsx: ts.JsxEmit.ReactJSX,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    target: ts.ScriptTarget.ES2022,
    resolveJsonModule: true,
    skipLibCheck: true,
    noEmit: true,
    types: [],
  });
  const checker = program.getTypeChecker();
  const literals: Use[] = [];
  const templates: { pattern: string; keys: string[] | null; where: string }[] = [];
  for (const file of files) {
    const source = program.getSourceFile(file)!;
    const where = relative(UI_ROOT, file);
    const isLookup = (node: ts.Node) => {
      const call = node.parent;
      if (!ts.isCallExpression(call)) return false;
      const callee = call.expression.getText(source);
      return (callee === 't' && call.arguments[0] === node) || (callee === 'translate' && call.arguments[1] === node);
    };
    const visit = (node: ts.Node) => {
      if ((ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) && KEY_LIKE.test(node.text)) {
        if (names(node.text)) literals.push({ key: node.text, where });
      } else if (ts.isTemplateExpression(node) && (names(node.head.text) || isLookup(node))) {
        const pattern = node.head.text + node.templateSpans.map((s) => '${}' + s.literal.text).join('');
        let keys: string[] | null = [node.head.text];
        for (const span of node.templateSpans) {
          const values: string[] | null = keys && literalValues(checker.getTypeAtLocation(span.expression));
          keys = values && keys!.flatMap((k) => values.map((v: string) => k + v + span.literal.text));
        }
        templates.push({ pattern, keys, where });
      }
      ts.forEachChild(node, visit);
    };
    visit(source);
  }
  return { literals, templates };
}

type Node = string | { readonly [key: string]: Node } | undefined;
function nodeAt(language: Language, key: string): Node {
  let node: Node = translations[language];
  for (const step of key.split('.')) {
    if (typeof node !== 'object' || !Object.prototype.hasOwnProperty.call(node, step)) return undefined;
    node = node[step];
  }
  return node;
}

function missing(key: string): Language[] {
  return LANGUAGES.filter((language) => translate(language, key) === key);
}

describe('the keys the code uses', () => {
  const { literals, templates } = collect();

  it('finds the code that looks texts up', () => {
    expect(literals.some((u) => u.key === 'titleBar.mainMenu')).toBe(true);
    expect(templates.some((u) => u.pattern === 'chat.budgetLevel${}')).toBe(true);
  });

  it('have a text in both halves, or name a group that code completes', () => {
    const gaps = literals
      .filter((u) => missing(u.key).length > 0)
      .filter((u) => LANGUAGES.some((l) => typeof nodeAt(l, u.key) !== 'object'))
      .map((u) => `${u.key} (${u.where}): no ${missing(u.key).join(', ')}`);
    expect([...new Set(gaps)]).toEqual([]);
  });

  it('built from templates have a text for every value the parts are typed to take', () => {
    const gaps: string[] = [];
    for (const { pattern, keys, where } of templates) {
      const expanded = keys ?? RUNTIME_KEYS[pattern]?.map((v) => pattern.replace('${}', v));
      if (expanded) {
        for (const key of expanded) if (missing(key).length > 0) gaps.push(`${key} (${where}): no ${missing(key)}`);
        continue;
      }
      // Parts of another type: at least the pattern must lead to texts in both halves.
      const shape = new RegExp(`^${pattern.split('${}').map(escape).join('[^.]+')}$`);
      for (const language of LANGUAGES) {
        if (!leaves(translations[language]).some((k) => shape.test(k)))
          gaps.push(`${pattern} (${where}): no ${language}`);
      }
    }
    expect(gaps).toEqual([]);
  });

  it('built at run time from data values have every value in both halves', () => {
    const gaps = Object.entries(RUNTIME_KEYS).flatMap(([pattern, values]) =>
      values.map((v) => pattern.replace('${}', v)).filter((key) => missing(key).length > 0),
    );
    expect(gaps).toEqual([]);
  });
});

function escape(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function leaves(tree: Node, prefix = ''): string[] {
  if (typeof tree !== 'object') return [prefix];
  return Object.entries(tree).flatMap(([k, v]) => leaves(v, prefix ? `${prefix}.${k}` : k));
}
