import { describe, expect, it } from 'vitest';
import { pageHelpEntries } from './pageHelpEntries';
import { matchHelpRouteIn, parseHelpBody, routePatternMatches } from './pageHelpMatch';

describe('routePatternMatches', () => {
  it.each([
    ['/settings/providers/:slug', '/settings/providers/openai', true],
    ['/settings/providers', '/settings/providers/', true],
    ['/settings/providers', '//settings//providers', true],
    ['/chat', '/Chat', false],
    ['/chat', '/chat/extra', false],
    ['/settings/providers/:slug', '/settings/providers', false],
    ['/', '/', true],
  ])('%s ~ %s → %s', (pattern, path, matches) => {
    expect(routePatternMatches(pattern, path)).toBe(matches);
  });
});

describe('matchHelpRoute over the table', () => {
  const match = (path: string) => matchHelpRouteIn(pageHelpEntries, path)?.route ?? null;
  it.each([
    ['/settings/providers/openai', '/settings/providers/:slug'],
    ['/settings/providers', '/settings/providers'],
    ['/settings/providers/', '/settings/providers'],
    ['/chat', '/chat'],
    ['/help/demo', '/help/demo'],
    ['/', null],
    ['/Chat', null],
    ['/chat/extra', null],
  ])('%s → %s', (path, route) => {
    expect(match(path)).toBe(route);
  });

  it('prefers more fixed segments, and the earlier entry among equals', () => {
    const entry = (route: string) => ({ ...pageHelpEntries[0], route });
    const table = [entry('/a/:x'), entry('/:y/b'), entry('/a/b')];
    expect(matchHelpRouteIn(table, '/a/b')).toBe(table[2]);
    expect(matchHelpRouteIn(table.slice(0, 2), '/a/b')).toBe(table[0]);
  });
});

describe('the page-help table', () => {
  it('holds 27 entries whose languages agree and whose related routes exist', () => {
    expect(pageHelpEntries).toHaveLength(27);
    const routes = new Set(pageHelpEntries.map((e) => e.route));
    for (const e of pageHelpEntries) {
      expect(e.nb.sections.length, e.route).toBe(e.en.sections.length);
      expect(e.en.sections.length, e.route).toBeGreaterThanOrEqual(1);
      expect(e.en.sections.length, e.route).toBeLessThanOrEqual(6);
      expect(e.nb.tips?.length ?? 0, e.route).toBe(e.en.tips?.length ?? 0);
      expect(
        e.nb.shortcuts?.map((s) => s.keys),
        e.route,
      ).toEqual(e.en.shortcuts?.map((s) => s.keys));
      expect(e.nb.related, e.route).toEqual(e.en.related);
      for (const r of e.en.related ?? []) expect(routes.has(r), `${e.route} → ${r}`).toBe(true);
    }
  });
});

describe('parseHelpBody', () => {
  it('groups runs of bullets and of plain lines, bullets after leading blanks included', () => {
    expect(parseHelpBody('Intro\nmore\n  • one\n• two\nbetween\n• three\n\nend')).toEqual([
      { kind: 'paragraph', text: 'Intro\nmore' },
      { kind: 'list', items: ['one', 'two'] },
      { kind: 'paragraph', text: 'between' },
      { kind: 'list', items: ['three'] },
      { kind: 'paragraph', text: '\nend' },
    ]);
  });

  it('keeps a bullet without its blank as paragraph text', () => {
    expect(parseHelpBody('•tight')).toEqual([{ kind: 'paragraph', text: '•tight' }]);
  });
});
