import { fireEvent, render, screen } from '@testing-library/react';
import { beforeAll, describe, expect, it } from 'vitest';
import { MarkdownView } from './MarkdownView';
import { loadTypesetter } from './tex';

const show = (text: string) => render(<MarkdownView text={text} />).container;

// The typesetter arrives after the chat screen's first frame; these views are drawn after it.
beforeAll(() => loadTypesetter());

describe('hostile text renders as text or fails safely', () => {
  it.each([
    ['an HTML tag', '<img src=x onerror="alert(1)"><b>x</b>'],
    ['a script element', '<script>alert(1)</script>'],
    ['a javascript: link in Markdown', '[click](javascript:alert(1))'],
    ['HTML in a heading and in bold', '# <i>h</i>\n**<a href="javascript:x">y</a>**'],
    ['HTML in a code block', '```html\n<iframe src="javascript:alert(1)"></iframe>\n```'],
  ])('%s', (_name, input) => {
    const root = show(input);
    expect(root.querySelector('img, script, a, iframe, b, i')).toBeNull();
    expect(root.textContent).toContain(input.includes('```') ? '<iframe' : input.split('\n')[0].replace(/^# /, ''));
  });

  it.each([
    ['\\href', '$$\\href{javascript:alert(1)}{x}$$'],
    ['\\url', '\\(\\url{javascript:alert(1)}\\)'],
    ['\\htmlData', '$$\\htmlData{x=1}{y}$$'],
    ['\\includegraphics', '$$\\includegraphics{http://example.com/x.png}$$'],
  ])('TeX %s gives no link, image or data attribute', (_name, input) => {
    const root = show(input);
    expect(root.querySelector('a, img, [data-x]')).toBeNull();
  });

  it('a runaway \\def stops at the expansion limit and shows an error or the source', () => {
    const bomb = '$$\\def\\a{\\a\\a}\\a$$ \\(\\def\\b#1{#1#1#1#1}\\b{\\b{\\b{\\b{\\b{\\b{\\b{x}}}}}}}\\)';
    const started = performance.now();
    const root = show(bomb);
    expect(performance.now() - started).toBeLessThan(2_000);
    expect(root.textContent).toMatch(/\\def|Too many expansions/);
  });

  it('an oversized \\rule is capped by the size limit', () => {
    const root = show('$$\\rule{100000em}{100000em}$$');
    const styles = [...root.querySelectorAll<HTMLElement>('[style]')].map((e) => e.getAttribute('style') ?? '');
    expect(styles.join(' ')).not.toMatch(/100000em/);
  });
});

describe('the renderer', () => {
  it('shows a label only for a labelled fence, typesets maths outside fences only', () => {
    const root = show('```python\n$$x$$\n```\n```\ny\n```\n$$x^2$$');
    expect(screen.getByText('python')).toBeTruthy();
    expect(root.querySelectorAll('pre')[0].textContent).toBe('$$x$$');
    expect(root.querySelectorAll('.katex-display')).toHaveLength(1);
  });

  it('a rejected formula shows the typesetter error rendering', () => {
    const root = show('\\(\\frac{\\)');
    expect(root.querySelector('.katex-error')).not.toBeNull();
  });

  it('tool block: label, name, summary while closed, args and output when open, raw body when unreadable', () => {
    const { container, unmount } = render(
      <MarkdownView text={'```tool:web_search:error\n{"args":{"q":"cats"},"output":"found"}\n```'} />,
    );
    expect(screen.getByText('feilet')).toBeTruthy();
    expect(screen.getByText('web_search')).toBeTruthy();
    expect(screen.getByText('{"q":"cats"}')).toBeTruthy();
    const toggle = screen.getByRole('button');
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    expect(container.textContent).toContain('Args');
    expect(screen.getByText('found')).toBeTruthy();
    unmount();

    render(<MarkdownView text={'```tool:calc\nnot json\n```'} />);
    expect(screen.getByText('verktøy')).toBeTruthy();
    fireEvent.click(screen.getByRole('button'));
    expect(screen.getByText('not json')).toBeTruthy();
  });

  it('headings and bold', () => {
    show('## Hello **big** ##\nplain *x*');
    const heading = screen.getByRole('heading', { level: 2 });
    expect(heading.textContent).toBe('Hello big');
    expect(heading.querySelector('strong')?.textContent).toBe('big');
  });
});
