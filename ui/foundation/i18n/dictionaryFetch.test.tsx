// Each half of the dictionary arrives on its own: until the half of a newly chosen language is in,
// views keep the texts they show (never a key), then redraw in the new language.
import { vi } from 'vitest';

// A window's modules afresh, with only the English half in and the Norwegian half held back until
// `release` is called.
async function windowWithEnglishOnly() {
  vi.resetModules();
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  vi.doMock('./nb', async (original) => {
    await held;
    return original();
  });
  const i18n = await import('./index');
  const { useSettingsStore } = await import('../settingsStore');
  const testing = await import('@testing-library/react');
  localStorage.clear();
  useSettingsStore.getState().setLanguage('en');
  await i18n.loadDictionary('en');
  return { ...i18n, useSettingsStore, testing, release };
}

afterEach(() => {
  vi.doUnmock('./nb');
});

describe('a language whose half is not in yet', () => {
  it('keeps the shown texts and redraws in the new language when its half arrives', async () => {
    const w = await windowWithEnglishOnly();
    function Greeting() {
      const { t, language } = w.useTranslation();
      return (
        <p data-testid="greeting" data-language={language}>
          {t('common.refresh')}
        </p>
      );
    }
    w.testing.render(<Greeting />);
    const shown = () => w.testing.screen.getByTestId('greeting');
    expect(shown().textContent).toBe('Refresh');

    w.testing.act(() => w.useSettingsStore.getState().setLanguage('nb'));
    // The fetch has started; meanwhile the English texts stay.
    expect(shown().textContent).toBe('Refresh');
    expect(shown().dataset.language).toBe('en');
    expect(w.translate('nb', 'common.refresh')).toBe('Refresh');

    w.release();
    await w.testing.waitFor(() => expect(shown().textContent).toBe('Oppdater'));
    expect(shown().dataset.language).toBe('nb');
    w.testing.cleanup();
  });

  it('gives keys only while no half at all is in, and shares one fetch among its callers', async () => {
    vi.resetModules();
    const i18n = await import('./index');
    expect(i18n.translate('nb', 'common.refresh')).toBe('common.refresh');
    const first = i18n.loadDictionary('nb');
    expect(i18n.loadDictionary('nb')).toBe(first);
    await first;
    expect(i18n.translate('en', 'common.refresh')).toBe('Oppdater');
    expect(i18n.translate('nb', 'common.refresh')).toBe('Oppdater');
  });
});
