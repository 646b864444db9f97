// The small always-on-top window: one question, one answer, each in a conversation of its own.
import { ExternalLink, Loader2, Send, X, Zap } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { useTranslation } from '../foundation/i18n';
import { fetchCorvinaKey } from '../account';
import { buildKvxSystemPrompt, chatCompletion, detectProvider, getProviderBaseURL, useModelStore } from '../models';
import {
  followSettingsFromOtherWindows,
  hydrateSecretsFromKeychain,
  useSettingsStore,
} from '../foundation/settingsStore';
import { CommandMenu } from './CommandMenu';
import { useChatStore } from '../foundation/chatStore';
import { chooseProviderKey, quickChatTitleFor, quickRoute } from './quickChatLogic';
import { errorText } from '../foundation/errorText';
import {
  hideQuickChatWindow,
  inQuickChatWindow,
  openConversationInMain,
  showMainWindow,
  startQuickChatDrag,
} from './quickChatWindow';

export function QuickChat() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const theme = useSettingsStore((s) => s.theme);
  const language = useSettingsStore((s) => s.language);
  const [question, setQuestion] = useState('');
  const [answer, setAnswer] = useState('');
  const [busy, setBusy] = useState(false);
  const [lastConvId, setLastConvId] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    document.documentElement.classList.toggle('dark', theme === 'dark');
    document.documentElement.lang = language === 'nb' ? 'no' : 'en';
  }, [theme, language]);

  useEffect(() => followSettingsFromOtherWindows(), []);

  useEffect(() => {
    void (async () => {
      try {
        await hydrateSecretsFromKeychain();
        const key = await fetchCorvinaKey();
        if (key) useSettingsStore.getState().setCorvinaApiKey(key);
      } catch {
        // The key stays as the vault had it; a send then explains what is missing.
      }
    })();
    field.current?.focus();
  }, []);

  // Each showing of the window puts the keyboard in the question field.
  useEffect(() => {
    const focusField = () => {
      if (document.visibilityState === 'visible') field.current?.focus();
    };
    window.addEventListener('focus', focusField);
    document.addEventListener('visibilitychange', focusField);
    return () => {
      window.removeEventListener('focus', focusField);
      document.removeEventListener('visibilitychange', focusField);
    };
  }, []);

  const close = async () => {
    try {
      if (inQuickChatWindow()) {
        await hideQuickChatWindow();
        return;
      }
    } catch {
      // Not reachable: fall back to the chat screen.
    }
    navigate('/chat');
  };
  const closeRef = useRef(close);
  useEffect(() => {
    closeRef.current = close;
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') void closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const send = async () => {
    const text = question.trim();
    if (text === '' || busy) return;
    setBusy(true);
    setAnswer('');
    const settings = useSettingsStore.getState();
    const chat = useChatStore.getState();
    const viaProxy = settings.apiMode === 'corvina-credits' || settings.useProxy;
    const modelId = chat.selectedModelId;
    const models = useModelStore.getState().models;
    const now = new Date().toISOString();
    const convId = crypto.randomUUID();
    setLastConvId(convId);
    chat.addConversation({
      id: convId,
      title: quickChatTitleFor(text),
      createdAt: now,
      updatedAt: now,
      autoTitled: false,
    });
    chat.addMessage({
      id: crypto.randomUUID(),
      convId,
      role: 'user',
      content: text,
      tokensSaved: 0,
      recallCount: 0,
      ts: now,
    });
    const finish = () => {
      setBusy(false);
      useChatStore.getState().setActiveConversation(convId, { skipLoad: false });
    };
    if (!modelId || models.length === 0) {
      setAnswer(t('quickchat.noModels'));
      setBusy(false);
      return;
    }
    const model = models.find((m) => m.id === modelId);
    const providerKey = chooseProviderKey(settings.providerKeys, model?.providerKey ?? null);
    // The catalogue tells the provider from the key; only the direct route needs it.
    let directBase = '';
    if (!viaProxy && providerKey) {
      const provider = await detectProvider(providerKey);
      directBase = (provider && (await getProviderBaseURL(provider))) || '';
    }
    const route = quickRoute({
      viaProxy,
      corvinaApiKey: settings.corvinaApiKey,
      corvinaEndpoint: settings.corvinaEndpoint,
      providerKey,
      baseFor: () => directBase,
    });
    if (route.kind !== 'ready') {
      setAnswer(t(route.kind === 'noCorvinaKey' ? 'chat.noCorvinaKey' : 'chat.noApiKey'));
      finish();
      return;
    }
    let reply: string | null = null;
    try {
      const result = await chatCompletion(
        route.base,
        route.key,
        [
          { role: 'system', content: buildKvxSystemPrompt(settings.language) },
          { role: 'user', content: text },
        ],
        modelId,
      );
      const data = result.data as {
        choices?: { message?: { content?: unknown } }[];
        error?: { message?: unknown };
      } | null;
      const content = data?.choices?.[0]?.message?.content;
      if (typeof content === 'string' && content !== '') reply = content;
      else if (data?.error) reply = `${t('common.errorPrefix')}${String(data.error.message ?? '')}`;
    } catch (error) {
      reply = `${t('common.errorPrefix')}${errorText(error)}`;
    }
    if (reply !== null) {
      setAnswer(reply);
      useChatStore.getState().addMessage({
        id: crypto.randomUUID(),
        convId,
        role: 'assistant',
        content: reply,
        tokensSaved: 0,
        recallCount: 0,
        ts: new Date().toISOString(),
      });
    }
    finish();
  };

  const openInMain = async () => {
    try {
      await showMainWindow();
    } catch (error) {
      console.warn('[QuickChat] open main failed:', error);
    }
    try {
      await openConversationInMain(lastConvId);
    } catch (error) {
      console.warn('[QuickChat] emit event failed:', error);
    }
    await close();
  };

  return (
    <div className="flex h-full flex-col bg-corvina-light-bg text-sm dark:bg-corvina-dark-bg" data-testid="quick-chat">
      <header
        data-drag-region
        onMouseDown={(e) => {
          // The window has no frame: its header moves it, except where a button is pressed.
          if (e.button !== 0 || (e.target as Element).closest('button')) return;
          e.preventDefault();
          startQuickChatDrag();
        }}
        className="flex items-center gap-2 border-b border-corvina-light-border px-3 py-2 dark:border-corvina-dark-border"
      >
        <Zap size={14} className="text-corvina-accent" />
        <span className="font-semibold">{t('quickchat.title')}</span>
        <span className="rounded border px-1 text-xs text-corvina-light-muted dark:text-corvina-dark-muted">Esc</span>
        <span className="flex-1" />
        <button
          type="button"
          title={t('quickchat.openMain')}
          aria-label={t('quickchat.openMain')}
          onClick={() => void openInMain()}
        >
          <ExternalLink size={14} />
        </button>
        <button
          type="button"
          title={t('quickchat.close')}
          aria-label={t('quickchat.close')}
          onClick={() => void close()}
        >
          <X size={14} />
        </button>
      </header>
      {answer !== '' && (
        <div className="min-h-0 flex-1 overflow-y-auto whitespace-pre-wrap px-3 py-2" data-testid="quick-answer">
          {answer}
        </div>
      )}
      <form
        className="mt-auto flex items-center gap-2 border-t border-corvina-light-border p-2 dark:border-corvina-dark-border"
        onSubmit={(e) => {
          e.preventDefault();
          void send();
        }}
      >
        <CommandMenu
          compact
          onSelect={(prefix) => {
            setQuestion((q) => prefix + q);
            field.current?.focus();
          }}
        />
        <input
          ref={field}
          value={question}
          disabled={busy}
          onChange={(e) => setQuestion(e.target.value)}
          placeholder={t('chat.placeholder')}
          aria-label={t('chat.placeholder')}
          className="min-w-0 flex-1 rounded-md border border-corvina-light-border bg-transparent px-2 py-1 dark:border-corvina-dark-border"
        />
        <button
          type="submit"
          disabled={busy || question.trim() === ''}
          aria-label={t('chat.send')}
          className="rounded-md bg-corvina-accent p-1.5 text-white disabled:opacity-50"
        >
          {busy ? <Loader2 size={14} className="animate-spin" /> : <Send size={14} />}
        </button>
      </form>
    </div>
  );
}
