// The error screen: a failure while the view tree is built replaces the whole window with a notice
// that offers to build it again or to reload the page.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { loadDictionary, shownLanguage, translate, type Language } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';

interface State {
  hasError: boolean;
  error: unknown;
}

// The store may itself be what failed, so its language is read defensively.
function errorScreenLanguage(): Language {
  try {
    const language = useSettingsStore.getState().language;
    return language === 'nb' ? 'nb' : 'en';
  } catch {
    return 'en';
  }
}

// Empty until a half of the dictionary is in (a failure during the splash may come first): the notice
// is drawn again once it arrives, and never shows a key.
function menuText(language: Language, key: string): string {
  const text = translate(language, `menu.${key}`);
  return text === `menu.${key}` ? '' : text;
}

export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { hasError: false, error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { hasError: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[ErrorBoundary]', error, info.componentStack);
    const language = errorScreenLanguage();
    if (shownLanguage(language) !== language)
      loadDictionary(language).then(
        () => this.forceUpdate(),
        () => {},
      );
  }

  render() {
    if (!this.state.hasError) return this.props.children;
    const language = errorScreenLanguage();
    const { error } = this.state;
    const message = error instanceof Error ? error.message : error == null ? null : String(error);
    return (
      <div className="flex h-full flex-col items-center justify-center gap-4 bg-corvina-light-bg p-8 text-corvina-light-text dark:bg-corvina-dark-bg dark:text-corvina-dark-text">
        <div className="text-5xl" aria-hidden="true">
          ⚠️
        </div>
        <h1 className="text-xl font-semibold">{menuText(language, 'errorTitle')}</h1>
        <p className="max-w-lg text-center text-sm text-corvina-light-muted dark:text-corvina-dark-muted">
          {menuText(language, 'errorBody')}
        </p>
        {error != null && (
          <pre className="custom-scrollbar max-h-48 max-w-2xl overflow-auto rounded bg-corvina-light-surface p-3 font-mono text-xs dark:bg-corvina-dark-surface">
            {message}
          </pre>
        )}
        <div className="flex gap-3">
          <button
            type="button"
            className="rounded bg-corvina-accent px-4 py-2 text-sm font-medium text-white hover:bg-corvina-accent2"
            onClick={() => this.setState({ hasError: false, error: null })}
          >
            {menuText(language, 'errorTryAgain')}
          </button>
          <button
            type="button"
            className="rounded border border-corvina-light-border px-4 py-2 text-sm dark:border-corvina-dark-border"
            onClick={() => window.location.reload()}
          >
            {menuText(language, 'errorReload')}
          </button>
        </div>
      </div>
    );
  }
}
