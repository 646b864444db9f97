import { describe, expect, it } from 'vitest';
import { conversationExportText } from '../../foundation/conversationExport';
import { exportedMessages, exportFileName, shortcutFor } from './menuActions';
import type { Conversation, Message } from '../../foundation/data/rows';

describe('exportFileName', () => {
  it.each([
    ['Plan: Q3 / 2025', 'Plan-Q3-2025.json'],
    ['Møte – plan', 'M-te-plan.json'],
    ['', '.json'],
    ['ok', 'ok.json'],
    ['  trailing  ', '-trailing-.json'],
  ])('%j → %j', (title, name) => {
    expect(exportFileName(title)).toBe(name);
  });
});

describe("the menu's conversation export", () => {
  it('writes conversation, its own messages in store order and the export time, indented by two', () => {
    const conversation: Conversation = { id: 'c1', title: 'T', createdAt: 'a', updatedAt: 'b' };
    const message = (id: string, convId: string) => ({ id, convId, role: 'user', content: id, ts: 'x' }) as Message;
    const text = conversationExportText(
      conversation,
      exportedMessages(conversation, [message('m2', 'c1'), message('o', 'c2'), message('m1', 'c1')]),
      new Date(0),
    );
    expect(Object.keys(JSON.parse(text))).toEqual(['conversation', 'messages', 'exportedAt']);
    expect(JSON.parse(text).messages.map((m: Message) => m.id)).toEqual(['m2', 'm1']);
    expect(JSON.parse(text).exportedAt).toBe('1970-01-01T00:00:00.000Z');
    expect(text.split('\n')[1]).toBe('  "conversation": {');
  });
});

describe('shortcutFor', () => {
  const key = (k: string, mods: Partial<KeyboardEvent> = {}, target: EventTarget | null = document.body) =>
    shortcutFor({ key: k, ctrlKey: true, metaKey: false, altKey: false, shiftKey: false, target, ...mods });
  it.each([
    ['n', { kind: 'newChat' }],
    ['N', { kind: 'newChat' }],
    ['1', { kind: 'navigate', to: '/chat' }],
    ['3', { kind: 'navigate', to: '/knowledge' }],
    ['5', { kind: 'navigate', to: '/dashboard' }],
    ['6', { kind: 'navigate', to: '/credit-balance' }],
    ['7', null],
    ['q', null],
  ])('Ctrl+%s → %j', (k, action) => {
    expect(key(k)).toEqual(action);
  });

  it('takes Meta like Ctrl, and leaves Ctrl+Shift, Ctrl+Alt and plain keys alone', () => {
    expect(key('1', { ctrlKey: false, metaKey: true })).toEqual({ kind: 'navigate', to: '/chat' });
    expect(key('n', { shiftKey: true })).toBeNull();
    expect(key('1', { altKey: true })).toBeNull();
    expect(key('1', { ctrlKey: false })).toBeNull();
  });

  it('leaves the keys to text inputs, text areas and editable elements', () => {
    const editable = document.createElement('div');
    editable.setAttribute('contenteditable', 'true');
    document.body.append(editable);
    for (const target of [document.createElement('input'), document.createElement('textarea'), editable]) {
      expect(key('3', {}, target)).toBeNull();
    }
  });
});
