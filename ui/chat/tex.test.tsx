// The typesetter is not part of the chat screen's start: it runs only once sent for, and formulas drawn
// before it arrived are drawn typeset when it does.
import { act, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { MarkdownView } from './MarkdownView';
import { loadTypesetter } from './tex';

describe('the typesetter', () => {
  it('formulas drawn before it arrived show their source, then their typeset form', async () => {
    // A display formula (its own block) and an inline one (inside a paragraph kept by hand).
    const cases = [
      ['Before $$x^2$$ after', '\\[x^2\\]'],
      ['Before \\(y_1\\) after', '\\(y_1\\)'],
    ].map(([text, source]) => ({ root: render(<MarkdownView text={text} />).container, source }));
    for (const { root, source } of cases) {
      expect(root.querySelector('.katex')).toBeNull();
      expect(root.textContent).toContain(source);
    }
    await act(() => loadTypesetter());
    for (const { root, source } of cases) {
      expect(root.querySelector('.katex')).not.toBeNull();
      expect(root.textContent).not.toContain(source);
      expect(root.textContent).toMatch(/^Before .* after$/s);
    }
  });

  it("is not run with the chat renderer's code, only once sent for", async () => {
    vi.resetModules();
    const ran = vi.fn();
    vi.doMock('katex', async (original) => {
      ran();
      return original();
    });
    try {
      await import('./MarkdownView');
      expect(ran).not.toHaveBeenCalled();
      await (await import('./tex')).loadTypesetter();
      expect(ran).toHaveBeenCalledTimes(1);
    } finally {
      vi.doUnmock('katex');
    }
  });
});
