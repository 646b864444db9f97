import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { useSettingsStore } from '../settingsStore';
import { useTranslation } from './useTranslation';

function Counter() {
  const { t, language } = useTranslation();
  const [count, setCount] = useState(0);
  return (
    <button type="button" data-language={language} onClick={() => setCount(count + 1)}>
      {t('common.refresh')} {count} {t('outbox.pendingCount').replace('{n}', String(count))}
    </button>
  );
}

it('redraws open views in the other language and keeps their own state', () => {
  localStorage.clear();
  useSettingsStore.getState().setLanguage('en');
  render(<Counter />);
  fireEvent.click(screen.getByRole('button'));
  expect(screen.getByRole('button').textContent).toBe('Refresh 1 1 sync pending');

  act(() => useSettingsStore.getState().setLanguage('nb'));
  expect(screen.getByRole('button').textContent).toBe('Oppdater 1 1 venter på sync');
  expect(screen.getByRole('button').dataset.language).toBe('nb');
});

it('shows a missing text as its key, as plain text', () => {
  function Missing() {
    const { t } = useTranslation();
    return <p data-testid="missing">{t('<b>chat.apiError</b>')}</p>;
  }
  render(<Missing />);
  expect(screen.getByTestId('missing').textContent).toBe('<b>chat.apiError</b>');
  expect(screen.getByTestId('missing').querySelector('b')).toBeNull();
});
