import { render, renderHook } from '@testing-library/react';
import { createElement } from 'react';
import { MANUAL_REFRESH_EVENT, triggerManualRefresh, useManualRefresh, useRefreshCadence } from './refreshCadence';
import type { SyncFrequency } from './settingsStore';

const MINUTE = 60_000;
const focus = () => window.dispatchEvent(new Event('focus'));

beforeEach(() => vi.useFakeTimers({ now: new Date('2026-03-01T08:00:00Z') }));
afterEach(() => vi.useRealTimers());

describe('useRefreshCadence', () => {
  it('reloads on every focus for live, never at first drawing', () => {
    const reload = vi.fn();
    renderHook(() => useRefreshCadence('live', reload));
    expect(reload).not.toHaveBeenCalled();
    focus();
    focus();
    expect(reload).toHaveBeenCalledTimes(2);
  });

  it('reloads hourly by timer, and on focus only an hour after the last focus reload', () => {
    const reload = vi.fn();
    renderHook(() => useRefreshCadence('hourly', reload));
    vi.advanceTimersByTime(10 * MINUTE);
    focus();
    expect(reload).toHaveBeenCalledTimes(0);

    vi.advanceTimersByTime(51 * MINUTE); // 61 minutes in: the timer ran once at 60
    expect(reload).toHaveBeenCalledTimes(1);
    focus();
    expect(reload).toHaveBeenCalledTimes(2);

    // The timer at 120 does not move the focus clock: the next focus reload is due at 121.
    vi.advanceTimersByTime(59 * MINUTE + 59_000);
    expect(reload).toHaveBeenCalledTimes(3);
    focus();
    expect(reload).toHaveBeenCalledTimes(3);
    vi.advanceTimersByTime(1_000);
    focus();
    expect(reload).toHaveBeenCalledTimes(4);
  });

  it('reloads daily by timer and on a focus a day later', () => {
    const reload = vi.fn();
    renderHook(() => useRefreshCadence('daily', reload));
    vi.advanceTimersByTime(23 * 60 * MINUTE);
    focus();
    expect(reload).not.toHaveBeenCalled();
    vi.advanceTimersByTime(60 * MINUTE);
    expect(reload).toHaveBeenCalledTimes(1);
    focus();
    expect(reload).toHaveBeenCalledTimes(2);
  });

  it('stops focus reloads and the timer at once when switched to manual, and when unmounted', () => {
    const reload = vi.fn();
    const { rerender, unmount } = renderHook(({ cadence }) => useRefreshCadence(cadence, reload), {
      initialProps: { cadence: 'hourly' as SyncFrequency },
    });
    rerender({ cadence: 'manual' });
    vi.advanceTimersByTime(3 * 60 * MINUTE);
    focus();
    expect(reload).not.toHaveBeenCalled();

    rerender({ cadence: 'live' });
    focus();
    expect(reload).toHaveBeenCalledTimes(1);
    unmount();
    focus();
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('calls the newest reload without restarting the timer', () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = renderHook(({ reload }) => useRefreshCadence('hourly', reload), {
      initialProps: { reload: first },
    });
    vi.advanceTimersByTime(30 * MINUTE);
    rerender({ reload: second });
    vi.advanceTimersByTime(30 * MINUTE);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });
});

describe('manual refresh', () => {
  it('reloads every listening view before the trigger returns, and no view after it is gone', () => {
    const one = vi.fn();
    const two = vi.fn();
    const View = ({ reload }: { reload: () => void }) => {
      useManualRefresh(reload);
      return null;
    };
    const first = render(createElement(View, { reload: one }));
    render(createElement(View, { reload: two }));
    triggerManualRefresh();
    expect(one).toHaveBeenCalledTimes(1);
    expect(two).toHaveBeenCalledTimes(1);

    first.unmount();
    window.dispatchEvent(new Event(MANUAL_REFRESH_EVENT));
    expect(one).toHaveBeenCalledTimes(1);
    expect(two).toHaveBeenCalledTimes(2);
  });

  it('replaces the listener when the view gets a new reload', () => {
    const one = vi.fn();
    const two = vi.fn();
    const { rerender } = renderHook(({ reload }) => useManualRefresh(reload), { initialProps: { reload: one } });
    rerender({ reload: two });
    triggerManualRefresh();
    expect(one).not.toHaveBeenCalled();
    expect(two).toHaveBeenCalledTimes(1);
  });
});
