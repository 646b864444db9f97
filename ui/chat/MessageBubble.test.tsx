import { render } from '@testing-library/react';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import type { Message } from '../foundation/chatStore';
import { MessageBubble } from './MessageList';
import { FORMULA_BUDGET, MESSAGE_BUDGET } from './renderBudget';
import { loadTypesetter } from './tex';

const strip = vi.hoisted(() => ({ calls: 0 }));
vi.mock('../foundation/kestrelTags', async (actual) => {
  const real = await actual<typeof import('../foundation/kestrelTags')>();
  return {
    ...real,
    stripKestrelTags: (text: string) => {
      strip.calls += 1;
      return real.stripKestrelTags(text);
    },
    // Counted too where the bubble cleans a growing text with it.
    ...(real.TagStripper && {
      TagStripper: class extends real.TagStripper {
        strip(text: string) {
          strip.calls += 1;
          return super.strip(text);
        }
      },
    }),
  };
});

const answer = (content: string, fields: Partial<Message> = {}): Message => ({
  id: 'a1',
  convId: 'c1',
  role: 'assistant',
  content,
  tokensSaved: 0,
  recallCount: 0,
  ts: '2026-01-01T00:00:00.000Z',
  ...fields,
});

// A text of exactly `length` characters with bold and maths in it, so that formatting shows.
const formatted = (length: number) => {
  const text = '**bold** and \\(x^2\\) '.padEnd(length - 1, 'word ');
  return `${text}.`;
};

// The typesetter arrives after the chat screen's first frame; these views are drawn after it.
beforeAll(() => loadTypesetter());

describe('budgets', () => {
  it.each<[string, string, boolean]>([
    ['a display formula at the budget is typeset', `$$${'x'.repeat(FORMULA_BUDGET)}$$`, true],
    ['a display formula over the budget shows its source', `$$${'x'.repeat(FORMULA_BUDGET + 1)}$$`, false],
    ['an inline formula over the budget shows its source', `\\(${'y'.repeat(FORMULA_BUDGET + 1)}\\)`, false],
  ])('%s', (_name, content, typeset) => {
    const root = render(<MessageBubble message={answer(content)} />).container;
    expect(root.querySelector('.katex') !== null).toBe(typeset);
    if (!typeset) {
      const display = content.startsWith('$$');
      const source = content.slice(2, -2);
      const code = root.querySelector(display ? 'pre' : 'code')!;
      expect(code.textContent).toBe(display ? `\\[${source}\\]` : `\\(${source}\\)`);
      expect(code.className).toContain('font-mono');
    }
  });

  // A source of tens of thousands of characters on one line costs the web view a long stretch to lay out.
  it('a display formula far over the budget wraps, in pieces of bounded size, and reads whole', () => {
    const source = Array.from({ length: 3_000 }, (_, i) => `a_{${i}} x^{${i}}`).join(' + ');
    const root = render(<MessageBubble message={answer(`$$${source}$$`)} />).container;
    const code = root.querySelector('pre')!;
    expect(code.textContent).toBe(`\\[${source}\\]`);
    expect(code.className).toContain('whitespace-pre-wrap');
    expect(code.className).not.toContain('overflow-x-auto');
    const pieces = [...code.children];
    expect(pieces.length).toBeGreaterThan(10);
    for (const piece of pieces) expect(piece.textContent!.length).toBeLessThanOrEqual(2_000);
  });

  it.each<[string, number, boolean]>([
    ['a message at the budget is formatted', MESSAGE_BUDGET, true],
    ['a message over the budget is its complete plain text', MESSAGE_BUDGET + 1, false],
  ])('%s', (_name, length, formattedShown) => {
    const content = formatted(length);
    expect(content).toHaveLength(length);
    const root = render(<MessageBubble message={answer(content)} />).container;
    expect(root.querySelector('strong, .katex') !== null).toBe(formattedShown);
    if (!formattedShown) expect(root.querySelector('.markdown-view')!.textContent).toBe(content);
  });
});

describe('work per change', () => {
  it('a message whose figures change but whose text does not is not cleaned or parsed again', () => {
    const { rerender } = render(<MessageBubble message={answer('**Hello** [CTX] x\nthere')} />);
    const before = strip.calls;
    rerender(<MessageBubble message={answer('**Hello** [CTX] x\nthere', { tokensSaved: 12, recallCount: 1 })} />);
    rerender(<MessageBubble message={answer('**Hello** [CTX] x\nthere', { tokensSaved: 13, recallCount: 2 })} />);
    expect(strip.calls).toBe(before);
  });
});
