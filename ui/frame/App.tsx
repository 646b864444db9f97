// The root view of every window: the splash until the start-up sequence has run, then the offline
// banner and the routes. It also keeps the document's theme and language in step with the settings,
// starts and stops the window's background services, pushes look-and-language changes to the account
// and, in the main window, opens conversations that the quick-chat window hands over.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import type { UnlistenFn } from '../host';
import { pullDelta } from '../foundation/aiSync';
import { installApiSettingsFocusSync, pushCurrency, pushLanguage, pushTheme } from '../foundation/apiSettingsSync';
import { bootstrapDesignTokens, installDesignTokensFocusSync } from '../foundation/designTokens';
import { stopSilentRenewTimer } from '../account';
import { useLowBalanceToast } from '../billing';
import { useKnowledgeStore } from '../chat';
import { useChatStore } from '../foundation/chatStore';
import { startCatalogVersionPolling, stopCatalogVersionPolling, useModelStore } from '../models';
import { startOutboxWorker } from '../foundation/outbox';
import { useSettingsStore } from '../foundation/settingsStore';
import { loadDictionary, type Language } from '../foundation/i18n';
import { prefetchChartsWhenIdle } from '../foundation/view/chartPrefetch';
import { getInstallLocale, isMainWindow, onOpenInMain } from './hostWindow';
import { OfflineBanner } from './nav/OfflineBanner';
import { AppRoutes, onFirstScreen, preloadFirstScreen, startPathRedirect } from './routes';
import { runStartupSequence } from './startup';

// Marks the first frame that shows the window's first screen after the splash, for the start-up
// benchmark and the end-to-end tests.
export const READY_ATTRIBUTE = 'data-corvina-ready';

const LANGUAGES: Language[] = ['en', 'nb'];

// Runs `task` when the page next has nothing to do (after a short wait where the engine cannot tell).
function whenIdle(task: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(task, { timeout: 2000 });
    return () => window.cancelIdleCallback(id);
  }
  const id = window.setTimeout(task, 500);
  return () => window.clearTimeout(id);
}

function Splash() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 bg-corvina-light-bg text-corvina-light-text dark:bg-corvina-dark-bg dark:text-corvina-dark-text">
      <div className="animate-pulse flex h-12 w-12 items-center justify-center rounded-lg bg-corvina-accent text-xl font-bold text-white">
        C
      </div>
      <p className="text-sm">Loading...</p>
    </div>
  );
}

// Pushes one account setting when it changes while the user is signed in; the first value seen while
// signed in is only remembered.
function usePushOnChange<T>(value: T, signedIn: boolean, push: (value: T) => Promise<void>): void {
  const seen = useRef(false);
  const last = useRef<T | undefined>(undefined);
  useEffect(() => {
    if (!signedIn) return;
    if (!seen.current) {
      seen.current = true;
      last.current = value;
      return;
    }
    if (value === last.current) return;
    last.current = value;
    void push(value).catch(() => {});
  }, [value, signedIn, push]);
}

async function loadSignedInData(): Promise<void> {
  void useChatStore
    .getState()
    .loadFromDb()
    .catch(() => {});
  try {
    if (await pullDelta()) await useChatStore.getState().loadFromDb();
  } catch (error) {
    console.warn('[App] aiSync.pullDelta failed:', error);
  }
  try {
    await useKnowledgeStore.getState().loadDocuments();
  } catch (error) {
    console.warn('[App] knowledgeStore load failed:', error);
  }
  void useSettingsStore
    .getState()
    .syncProviderKeysFromQuarn()
    .catch(() => {});
}

export function App() {
  const [ready, setReady] = useState(false);
  const theme = useSettingsStore((s) => s.theme);
  const language = useSettingsStore((s) => s.language);
  const currency = useSettingsStore((s) => s.currency);
  const signedIn = useSettingsStore((s) => s.isConnectedToTamrik);
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  useEffect(() => {
    navigateRef.current = navigate;
  }, [navigate]);

  useEffect(() => {
    document.documentElement.classList.toggle('dark', theme === 'dark');
  }, [theme]);
  useEffect(() => {
    document.documentElement.lang = language === 'nb' ? 'no' : 'en';
  }, [language]);

  // The installation's language, for a user who is not signed in.
  const askedInstallLocale = useRef(false);
  useEffect(() => {
    if (askedInstallLocale.current) return;
    askedInstallLocale.current = true;
    if (useSettingsStore.getState().isConnectedToTamrik) return;
    getInstallLocale().then(
      (locale) => {
        const store = useSettingsStore.getState();
        if ((locale !== 'nb' && locale !== 'en') || store.isConnectedToTamrik) return;
        store.setLanguage(locale);
        if (store.currency === 'auto') store.setCurrency(locale === 'nb' ? 'nok' : 'usd');
      },
      () => {},
    );
  }, []);

  // Started in the commit that first shows the splash, before the web view draws it: an ordinary
  // effect would wait for that drawing, and the first frame after ready waits for these calls.
  useLayoutEffect(() => {
    let alive = true;
    void (async () => {
      const models = useModelStore.getState();
      try {
        await models.loadModels();
        await models.loadPreferences();
        await models.loadAllowedModels();
      } catch (error) {
        console.warn('[App] modelStore bootstrap failed:', error);
      }
    })();
    try {
      startOutboxWorker();
    } catch (error) {
      console.warn('[App] outbox worker failed to start:', error);
    }
    // The routes show texts: the language's half of the dictionary is fetched beside the sequence, and
    // the splash stays until the half of the language the sequence ended on is in.
    const dictionary = loadDictionary(useSettingsStore.getState().language);
    void runStartupSequence()
      .then(() => dictionary)
      .then(() => loadDictionary(useSettingsStore.getState().language))
      .catch((error) => console.warn('[App] dictionary failed to load:', error))
      .finally(() => {
        if (alive) setReady(true);
      });
    const removeApiSettingsSync = installApiSettingsFocusSync();
    let removeDesignTokensSync: (() => void) | null = null;
    void bootstrapDesignTokens()
      .catch(() => {})
      .then(() => {
        if (alive) removeDesignTokensSync = installDesignTokensFocusSync();
      });
    startCatalogVersionPolling();
    // The first screen's code is fetched and run while the host works on the calls above: run before
    // them, it would hold them back by as long as it takes.
    preloadFirstScreen(window.location.pathname);
    return () => {
      alive = false;
      stopSilentRenewTimer();
      stopCatalogVersionPolling();
      removeApiSettingsSync();
      removeDesignTokensSync?.();
    };
  }, []);

  // An ordinary effect: the router starts following the location only in its own layout effect, after
  // this root's.
  useEffect(() => {
    const redirect = startPathRedirect(window.location.pathname);
    if (redirect) navigateRef.current(redirect, { replace: true });
  }, []);

  usePushOnChange(theme, signedIn, pushTheme);
  usePushOnChange(language, signedIn, pushLanguage);
  usePushOnChange(currency, signedIn, pushCurrency);

  useEffect(() => {
    if (signedIn) void loadSignedInData();
  }, [signedIn]);

  useEffect(() => {
    if (!isMainWindow()) return;
    let unlisten: UnlistenFn | null = null;
    let alive = true;
    onOpenInMain((payload) => {
      const convId = payload?.convId;
      if (typeof convId === 'string' && convId !== '') {
        useChatStore.getState().setActiveConversation(convId);
      }
      navigateRef.current('/chat');
    }).then(
      (fn) => {
        if (alive) unlisten = fn;
        else fn();
      },
      (error) => console.warn('[App] quickchat event listener failed:', error),
    );
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);

  useLowBalanceToast();

  useEffect(() => {
    if (!ready) return;
    let frame = 0;
    const cancel = onFirstScreen(() => {
      frame = requestAnimationFrame(() => document.documentElement.setAttribute(READY_ATTRIBUTE, ''));
    });
    return () => {
      cancel();
      cancelAnimationFrame(frame);
    };
  }, [ready]);

  // The other language's half is fetched once the first screen is up, so that a switch shows it at once.
  useEffect(() => {
    if (!ready) return;
    return whenIdle(() => {
      for (const other of LANGUAGES) void loadDictionary(other).catch(() => {});
    });
  }, [ready]);

  // The main window's screens have the charts; their code is fetched after the first frame, when idle.
  useEffect(() => (ready && isMainWindow() ? prefetchChartsWhenIdle() : undefined), [ready]);

  if (!ready) return <Splash />;
  return (
    <>
      <OfflineBanner />
      <AppRoutes />
    </>
  );
}
