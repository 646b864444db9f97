// The road of one chat request, from the composer's send to the saved answer: checks, the conversation
// and the user message, the message list, route and key, one streamed request through the host with its
// four events, the typewriter, metrics, errors and their mends, Stop and the wait limit, the save
// target, the cleaned and saved answer and the automatic title. The view (`InputBar`) only forwards
// user actions here and shows what this reports back.
import { invoke, isHostReachable, listen, type ApiRequest, type UnlistenFn } from '../host';
import { translate } from '../foundation/i18n';
import { getBillingSettings } from '../billing';
import {
  buildCorvinaProxyHeaders,
  buildKvxSystemPrompt,
  chatCompletion,
  detectProvider,
  getProviderBaseURL,
  useModelStore,
  type ChatMessage,
} from '../models';
import type { Message } from '../foundation/persistence';
import { useSettingsStore } from '../foundation/settingsStore';
import {
  classifyChatError,
  namesInvalidProxyKey,
  readStreamError,
  redactSecrets,
  retryAfterSeconds,
} from './chatErrors';
import { persistMessage, persistMessageLocally, stripKestrelTags, useChatStore } from '../foundation/chatStore';
import { batchMetricFields, mergeQvs, parseCorvinaHeaders, streamedMetricFields } from './headerParser';
import { getPinnedContext } from './pinnedContext';
import { renewProxyKey, renewSession } from './recovery';
import { answerFilePath, detectSaveIntent, type SaveIntent } from './savePaths';
import { maybeAutoTitle } from './titles';

export interface ChatAttachment {
  name: string;
  content: string;
}

export type SaveNoticeState = 'pending' | 'ok' | 'err';
export interface SaveNotice {
  state: SaveNoticeState;
  text: string;
}

// What the composer's view offers the pipeline.
export interface ComposerView {
  clearInput(): void;
  clearAttachedFiles(): void;
  setSaveNotice(notice: SaveNotice | null): void;
  // Asks the user whether an existing file may be replaced.
  confirmOverwrite(path: string): Promise<boolean>;
}

const DETACHED_VIEW: ComposerView = {
  clearInput() {},
  clearAttachedFiles() {},
  setSaveNotice() {},
  confirmOverwrite: async () => false,
};

export const WAIT_LIMIT_MS = 120_000;
// A streamed answer is written to the local row at most this often while it grows, so that a program
// that ends mid-answer keeps what was shown.
export const INTERIM_SAVE_MS = 2_000;
const TICK_MS = 16;
// The host's detail for a stream line over its limit: the stream was refused, not lost.
const LINE_TOO_LONG = 'stream line longer than';
const NEW_CONVERSATION_TITLES = ['New conversation', 'Ny samtale'];
const NOTICE_OK_MS = 6_000;
const NOTICE_ERR_MS = 12_000;

const t = (key: string): string => translate(useSettingsStore.getState().language, key);
const fill = (text: string, name: string, value: string) =>
  text.replace(`\${${name}}`, value).replace(`{${name}}`, value);
const nowIso = () => new Date().toISOString();
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const isActive = (convId: string) => useChatStore.getState().activeConversationId === convId;

// Events carry no stream identity and the abort flag is process-wide, so a window's next stream waits
// until the previous `stream_chat_request` call has settled.
let previousStreamCall: Promise<unknown> = Promise.resolve();

// Characters one typewriter step reveals from a buffer of `length`: a backlog goes in about 30 steps,
// at least two characters a step.
export function typewriterStep(length: number): number {
  return Math.min(length, Math.max(2, Math.ceil(length / 30)));
}

// Characters revealed by `steps` steps in a row. A busy page runs its 16 ms timer late; the steps that
// fell due meanwhile are taken together, so the text keeps pace with the stream instead of falling
// further behind the more the page has to do.
export function typewriterTake(length: number, steps: number): number {
  let taken = 0;
  for (let i = 0; i < steps && taken < length; i++) taken += typewriterStep(length - taken);
  return taken;
}

// At most this many steps are taken at once: what one tick reveals must be laid out before the next,
// so making up many late steps at once would make the next tick later still.
const MAX_STEPS_AT_ONCE = 4;

export function titleCandidate(text: string): string {
  return text.length > 40 ? `${text.slice(0, 40)}...` : text;
}

export function foldAttachments(text: string, files: ChatAttachment[]): string {
  if (files.length === 0) return text;
  const blocks = files.map((file) => {
    const name = file.name.replace(/[`\n]/g, '_');
    return `\n\n[${t('chat.fileAttached')}: ${name} — ${t('chat.attachedDocHint')}]\n\`\`\`\n${file.content}\n\`\`\`\n`;
  });
  return `${blocks.join('')}\n${text}`;
}

// The piece of answer text in one chunk payload, or '' when it holds none.
export function chunkText(payload: string): string {
  let data: unknown;
  try {
    data = JSON.parse(payload);
  } catch {
    return '';
  }
  if (typeof data !== 'object' || data === null) return '';
  const d = data as {
    choices?: { delta?: { content?: unknown } }[];
    delta?: { text?: unknown };
    content_block?: { text?: unknown };
  };
  const candidates = [d.choices?.[0]?.delta?.content, d.delta?.text, d.content_block?.text];
  for (const c of candidates) if (typeof c === 'string' && c !== '') return c;
  return '';
}

interface Route {
  proxy: boolean;
  base: string;
  key: string;
}

interface RunningStream {
  answerId: string;
  convId: string;
  record: Message;
  revealed: number;
  buffer: string;
  stopRequested: boolean;
  // When the local row last received the text, and the pending interim save.
  savedAt: number;
  saveTimer: ReturnType<typeof setTimeout> | null;
}

function assistantMessage(convId: string, content: string, extra: Partial<Message> = {}): Message {
  return {
    id: crypto.randomUUID(),
    convId,
    role: 'assistant',
    content,
    tokensSaved: 0,
    recallCount: 0,
    ts: nowIso(),
    ...extra,
  };
}

async function chooseRoute(): Promise<Route | 'noCorvinaKey' | 'noApiKey'> {
  const settings = useSettingsStore.getState();
  if (settings.apiMode === 'corvina-credits' || settings.useProxy) {
    if (!settings.corvinaApiKey) return 'noCorvinaKey';
    return { proxy: true, base: settings.corvinaEndpoint, key: settings.corvinaApiKey };
  }
  const selected = useChatStore.getState().selectedModelId;
  const provider = useModelStore.getState().models.find((m) => m.id === selected)?.providerKey;
  const usable = settings.providerKeys.filter((entry) => entry.active && entry.key);
  const entry = usable.find((e) => e.provider === provider) ?? usable[0];
  const key = entry?.key ?? '';
  if (!key) return 'noApiKey';
  const detected = await detectProvider(key);
  return { proxy: false, base: (detected && (await getProviderBaseURL(detected))) || '', key };
}

export class Composer {
  private sending = false;
  private saveTarget: SaveIntent | null = null;
  private running: RunningStream | null = null;
  private typewriter: ReturnType<typeof setInterval> | null = null;
  private noticeTimer: ReturnType<typeof setTimeout> | null = null;

  private view: ComposerView = DETACHED_VIEW;

  // `canStream` tells whether the host's commands and events can be reached at all; without them one
  // non-streamed call is made instead.
  constructor(private readonly canStream: () => boolean = isHostReachable) {}

  attach(view: ComposerView): void {
    this.view = view;
  }

  get isSending(): boolean {
    return this.sending;
  }

  // Sends the typed text with the attached files. Gives false when the send was refused.
  async send(input: string, attachedFiles: ChatAttachment[] = []): Promise<boolean> {
    const typed = input.trim();
    const chat = useChatStore.getState();
    if (!typed || chat.isLoading || this.sending || useSettingsStore.getState().showBuyCreditsModal) return false;
    this.sending = true;
    try {
      await this.run(typed, attachedFiles);
    } finally {
      useChatStore.getState().setLoading(false);
      this.sending = false;
    }
    return true;
  }

  private async run(typed: string, attachedFiles: ChatAttachment[]): Promise<void> {
    this.saveTarget = detectSaveIntent(typed);
    const title = titleCandidate(typed);
    const store = useChatStore.getState();

    let convId = store.activeConversationId;
    if (!convId) {
      convId = crypto.randomUUID();
      const now = nowIso();
      store.addConversation({ id: convId, title, createdAt: now, updatedAt: now });
      store.setActiveConversation(convId, { skipLoad: true });
    }
    const id = convId;
    const held = useChatStore.getState().messages.filter((m) => m.convId === id);
    const firstUserMessage = !held.some((m) => m.role === 'user');
    const conversation = useChatStore.getState().conversations.find((c) => c.id === id);
    if (conversation && NEW_CONVERSATION_TITLES.includes(conversation.title) && firstUserMessage) {
      store.renameConversation(id, title);
    }

    const userMessage: Message = {
      id: crypto.randomUUID(),
      convId: id,
      role: 'user',
      content: foldAttachments(typed, attachedFiles),
      tokensSaved: 0,
      recallCount: 0,
      ts: nowIso(),
    };
    store.addMessage(userMessage);
    this.view.clearInput();
    this.view.clearAttachedFiles();

    const pinned = getPinnedContext();
    const messages: ChatMessage[] = [
      { role: 'system', content: buildKvxSystemPrompt(useSettingsStore.getState().language) },
    ];
    if (pinned)
      messages.push({ role: 'system', content: `Use the following reference documents as context:\n\n${pinned}` });
    for (const m of held) messages.push({ role: m.role, content: m.content });
    messages.push({ role: 'user', content: userMessage.content });

    const selected = useChatStore.getState().selectedModelId;
    const usable = useModelStore
      .getState()
      .getDisplayableModels()
      .some((m) => m.id === selected && !m.disabledReason);
    if (!usable) {
      store.addMessage(assistantMessage(id, t('chat.modelInactiveError')));
      return;
    }

    const route = await chooseRoute();
    if (route === 'noCorvinaKey' || route === 'noApiKey') {
      store.addMessage(assistantMessage(id, t(route === 'noCorvinaKey' ? 'chat.noCorvinaKey' : 'chat.noApiKey')));
      return;
    }

    store.setLoading(true);
    const headers: Record<string, string> = {
      'X-Corvina-Budget': String(useChatStore.getState().budgetLevel),
      'X-Client-Request-Id': crypto.randomUUID(),
      'X-Corvina-Conversation-Id': id,
    };
    if (pinned) headers['X-Corvina-Preserve-System'] = '1';
    try {
      if ((await getBillingSettings()).customerType === 'api') headers['X-Payment-Method'] = 'own-key';
    } catch {
      // Without billing settings the payment header is left out.
    }

    if (!this.canStream()) {
      await this.sendBatch(route, id, messages, selected, headers, firstUserMessage);
      return;
    }

    const record = assistantMessage(id, '', { modelUsed: selected });
    store.addMessage({ ...record });
    this.running = {
      answerId: record.id,
      convId: id,
      record,
      revealed: 0,
      buffer: '',
      stopRequested: false,
      savedAt: Date.now(),
      saveTimer: null,
    };
    await this.stream(
      this.running,
      route,
      {
        url: `${route.base}/v1/chat/completions`,
        method: 'POST',
        headers,
        body: JSON.stringify({ model: selected, messages, stream: true }),
      },
      firstUserMessage,
    );
  }

  // --- streaming ---

  private setText(run: RunningStream, text: string): void {
    run.record.content = text;
    if (isActive(run.convId)) useChatStore.getState().updateMessage(run.answerId, { content: text });
    this.saveSoon(run);
  }

  private appendText(run: RunningStream, text: string): void {
    run.record.content += text;
    if (isActive(run.convId)) useChatStore.getState().updateMessageContent(run.answerId, text);
    this.saveSoon(run);
  }

  // Writes the answer so far to its local row, at most every INTERIM_SAVE_MS; the cloud copy waits for
  // the finished answer.
  private saveSoon(run: RunningStream): void {
    if (run.saveTimer) return;
    run.saveTimer = setTimeout(
      () => {
        run.saveTimer = null;
        run.savedAt = Date.now();
        persistMessageLocally({ ...run.record }).catch((error: unknown) =>
          console.warn('[InputBar] saving the answer so far failed:', error),
        );
      },
      Math.max(0, run.savedAt + INTERIM_SAVE_MS - Date.now()),
    );
  }

  private startTypewriter(run: RunningStream): void {
    if (this.typewriter) return;
    let due = performance.now();
    this.typewriter = setInterval(() => {
      if (run.buffer === '') {
        this.stopTypewriter();
        return;
      }
      const now = performance.now();
      const steps = Math.min(MAX_STEPS_AT_ONCE, Math.max(1, Math.floor((now - due) / TICK_MS)));
      due = Math.max(due + steps * TICK_MS, now - TICK_MS);
      const n = typewriterTake(run.buffer.length, steps);
      const piece = run.buffer.slice(0, n);
      run.buffer = run.buffer.slice(n);
      run.revealed += piece.length;
      this.appendText(run, piece);
    }, TICK_MS);
  }

  private stopTypewriter(): void {
    if (this.typewriter) clearInterval(this.typewriter);
    this.typewriter = null;
  }

  private async drainTypewriter(run: RunningStream): Promise<void> {
    if (run.buffer !== '') this.startTypewriter(run);
    while (run.buffer !== '') await new Promise((resolve) => setTimeout(resolve, TICK_MS));
    this.stopTypewriter();
  }

  private async stream(
    run: RunningStream,
    route: Route,
    request: ApiRequest,
    firstUserMessage: boolean,
  ): Promise<void> {
    const unlisteners: UnlistenFn[] = [];
    let endWait: () => void = () => {};
    const waitOver = new Promise<void>((resolve) => (endWait = resolve));
    let over = false;
    const finish = () => {
      if (over) return;
      over = true;
      endWait();
    };

    try {
      // A stream this window stopped may still be ending; its last events must not reach this answer.
      await previousStreamCall;
      unlisteners.push(
        await listen('chat-stream-chunk', ({ payload }) => {
          if (over) return;
          const piece = chunkText(payload);
          if (!piece) return;
          run.buffer += piece;
          this.startTypewriter(run);
        }),
      );
      unlisteners.push(
        await listen('chat-stream-headers', ({ payload }) => {
          if (over || !route.proxy) return;
          this.applyHeaders(run, payload, firstUserMessage);
        }),
      );
      unlisteners.push(
        await listen('chat-stream-error', ({ payload }) => {
          if (over) return;
          this.handleStreamError(run, route, payload);
        }),
      );
    } catch (error) {
      // The answer keeps the reason instead of staying empty.
      this.setText(run, `${t('chat.apiError')}: ${errorText(error)}`);
      await this.afterWait(run, unlisteners);
      return;
    }

    const limit = setTimeout(() => {
      if (over) return;
      // Text still in the typewriter's buffer is revealed after the wait, behind this one.
      if (run.revealed === 0) this.setText(run, t('chatErrors.streamTimeout'));
      this.abort();
      finish();
    }, WAIT_LIMIT_MS);

    listen('chat-stream-done', () => finish()).then(
      (unlisten) => {
        unlisteners.push(unlisten);
        if (over) return;
        if (run.stopRequested) {
          finish();
          return;
        }
        void this.startRequest(run, route, request, finish);
      },
      (error: unknown) => {
        console.warn('[InputBar] Failed to register done listener:', error);
        this.setText(run, `${t('chat.apiError')}: ${errorText(error)}`);
        finish();
      },
    );

    await waitOver;
    clearTimeout(limit);
    await this.afterWait(run, unlisteners);
  }

  private async startRequest(run: RunningStream, route: Route, request: ApiRequest, finish: () => void): Promise<void> {
    let call: Promise<unknown>;
    try {
      const routeHeaders = route.proxy
        ? await buildCorvinaProxyHeaders(route.key)
        : { Authorization: `Bearer ${route.key}` };
      const headers = { 'Content-Type': 'application/json', ...routeHeaders, ...request.headers };
      call = invoke('stream_chat_request', { req: { ...request, headers } });
    } catch (error) {
      call = Promise.reject(error);
    }
    previousStreamCall = call.catch(() => undefined);
    call.catch((error: unknown) => {
      this.appendText(run, `${t('chat.apiError')}: ${errorText(error)}`);
      finish();
    });
  }

  private applyHeaders(run: RunningStream, payload: Record<string, string>, firstUserMessage: boolean): void {
    const metrics = parseCorvinaHeaders(payload);
    const fields = streamedMetricFields(metrics, firstUserMessage);
    Object.assign(run.record, fields);
    if (!isActive(run.convId)) return;
    const chat = useChatStore.getState();
    if (metrics.tokensSaved > 0) chat.addTokensSaved(metrics.tokensSaved);
    if (metrics.memoryUsage > 0) {
      const turn = chat.messages.filter((m) => m.convId === run.convId).length;
      chat.addMemoryPoint({
        turn,
        memory: metrics.memoryUsage,
        ...(metrics.compressionRatio > 0 ? { compressionRatio: metrics.compressionRatio } : {}),
      });
    }
    if (metrics.balanceAfter !== null) useSettingsStore.getState().setCreditBalance(metrics.balanceAfter);
    chat.updateMessage(run.answerId, fields);
  }

  private handleStreamError(run: RunningStream, route: Route, payload: string): void {
    const unrevealed = run.buffer;
    run.buffer = '';
    console.warn('[InputBar] chat-stream-error payload:', redactSecrets(payload, [route.key]));
    const failure = readStreamError(payload);
    const active = () => isActive(run.convId);
    const settings = useSettingsStore.getState();
    if (failure.kind === 'stream_io') {
      // Everything received stays, what the typewriter had not shown yet included, followed by why
      // the answer ends there.
      const received = run.record.content + unrevealed;
      const reason = failure.body.startsWith(LINE_TOO_LONG)
        ? `${t('chat.apiError')}: ${failure.body}`
        : t('chatErrors.streamConnectionLost');
      this.setText(run, received.trim() === '' ? reason : `${received}\n\n${reason}`);
    } else if (failure.status === 402) {
      run.record.tokensSaved = 0;
      run.record.recallCount = 0;
      run.record.content = t('chat.insufficientBalance');
      if (active()) {
        useChatStore
          .getState()
          .updateMessage(run.answerId, { content: run.record.content, tokensSaved: 0, recallCount: 0 });
        settings.setShowBuyCreditsModal(true, 'lowBalance');
      }
    } else if (failure.status === 429) {
      const seconds = retryAfterSeconds(payload);
      this.setText(run, fill(t('rateLimit.body'), 'seconds', String(seconds)));
      if (active()) settings.setRateLimitInfo({ retryAfterSec: seconds });
    } else if (failure.status === 401 && namesInvalidProxyKey(failure.body)) {
      this.setText(run, t('chat.refreshingCorvinaKey'));
      const showOutcome = (key: string) => {
        if (isActive(run.convId)) useChatStore.getState().updateMessage(run.answerId, { content: t(key) });
      };
      renewProxyKey(route.key).then(showOutcome, (error: unknown) => {
        console.warn('[InputBar] CORVINA auto-recovery failed:', error);
        showOutcome('chat.corvinaKeyFetchFailed');
      });
    } else if (failure.status === 401) {
      this.setText(run, t('chat.sessionExpired'));
      void renewSession('stream', active);
    } else {
      this.appendText(run, classifyChatError(failure.body, { isProxyMode: route.proxy, t }));
    }
  }

  private async afterWait(run: RunningStream, unlisteners: UnlistenFn[]): Promise<void> {
    try {
      await this.drainTypewriter(run);
      this.writeAnswer(stripKestrelTags(run.record.content));
    } finally {
      for (const unlisten of unlisteners) unlisten();
      this.running = null;
    }
    // The finished answer is saved next; no interim write may follow it.
    if (run.saveTimer) clearTimeout(run.saveTimer);
    run.saveTimer = null;
    run.record.content = stripKestrelTags(run.record.content);
    persistMessage({ ...run.record }).catch((error: unknown) =>
      console.warn('[InputBar] saving the answer failed:', error),
    );
    void maybeAutoTitle(run.convId);
  }

  // --- Stop ---

  stop(): void {
    const run = this.running;
    if (run) {
      run.stopRequested = true;
      if (run.record.content.trim() === '') this.setText(run, t('chat.stopped'));
    }
    this.abort();
  }

  private abort(): void {
    invoke('abort_chat_stream').catch((error: unknown) => console.warn('[InputBar] abort failed:', error));
  }

  // --- the non-streamed fallback ---

  private async sendBatch(
    route: Route,
    convId: string,
    messages: ChatMessage[],
    model: string,
    headers: Record<string, string>,
    firstUserMessage: boolean,
  ): Promise<void> {
    // Added to the conversation the request was sent from, whichever is shown by then.
    const add = (content: string, extra: Partial<Message> = {}) =>
      useChatStore.getState().addMessage(assistantMessage(convId, content, extra));
    let result;
    try {
      result = await chatCompletion(route.base, route.key, messages, model, headers);
    } catch (error) {
      add(`${t('chat.apiError')}: ${errorText(error)}`);
      return;
    }
    const { data, status } = result;
    const settings = useSettingsStore.getState();
    if (status === 402) {
      add(t('chat.insufficientBalance'));
      settings.setShowBuyCreditsModal(true, 'lowBalance');
      return;
    }
    if (status === 429) {
      const seconds = retryAfterSeconds(result.headers);
      add(fill(t('rateLimit.body'), 'seconds', String(seconds)));
      settings.setRateLimitInfo({ retryAfterSec: seconds });
      return;
    }
    if (status === 401) {
      if (namesInvalidProxyKey(data ? JSON.stringify(data) : '')) {
        add(t('chat.refreshingCorvinaKey'));
        try {
          add(t(await renewProxyKey(route.key)));
        } catch (error) {
          console.warn('[InputBar] batch CORVINA auto-recovery failed:', error);
        }
      } else {
        add(t('chat.sessionExpired'));
        await renewSession('batch', () => true);
      }
      return;
    }
    const metrics = route.proxy ? parseCorvinaHeaders(result.headers) : null;
    if (metrics) {
      const chat = useChatStore.getState();
      chat.addTokensSaved(metrics.tokensSaved);
      if (metrics.memoryUsage > 0) {
        const turn = chat.messages.filter((m) => m.convId === convId).length;
        chat.addMemoryPoint({ turn, memory: metrics.memoryUsage });
      }
      if (metrics.balanceAfter !== null) settings.setCreditBalance(metrics.balanceAfter);
    }
    const choices = Array.isArray(data.choices) ? (data.choices as { message?: { content?: unknown } }[]) : [];
    if (choices.length > 0) {
      const content = choices[0]?.message?.content;
      const text = typeof content === 'string' ? content : '';
      const extra: Partial<Message> = metrics
        ? batchMetricFields(metrics, firstUserMessage, data)
        : { tokensSaved: 0, recallCount: 0, balanceAfter: null, firstTurn: firstUserMessage, ...directQvs(data) };
      add(text, extra);
      this.writeAnswer(text);
      void maybeAutoTitle(convId);
      return;
    }
    const error = data.error as { message?: unknown } | undefined;
    if (error) {
      const message = typeof error.message === 'string' ? error.message : 'unexpected response';
      add(classifyChatError(message, { isProxyMode: route.proxy, t }));
      return;
    }
    add(`${t('chat.apiError')}: Unexpected response shape`);
  }

  // --- the save target ---

  private writeAnswer(text: string): void {
    const target = this.saveTarget;
    this.saveTarget = null;
    if (!target || text.trim() === '') return;
    void this.writeAnswerFile(answerFilePath(target.path), text);
  }

  private async writeAnswerFile(path: string, text: string): Promise<void> {
    let exists = true;
    try {
      exists = (await invoke('fs_get_info', { path })).exists;
    } catch {
      // When the check fails the file may exist: ask rather than replace it unseen.
    }
    if (exists && !(await this.view.confirmOverwrite(path))) {
      this.showNotice({ state: 'err', text: fill(t('chat.saveResponseDeclined'), 'path', path) }, NOTICE_ERR_MS);
      return;
    }
    this.showNotice({ state: 'pending', text: fill(t('chat.saveResponseSaving'), 'path', path) }, null);
    try {
      await invoke('write_text_file_with_dirs', { path, contents: text });
      this.showNotice({ state: 'ok', text: fill(t('chat.saveResponseOk'), 'path', path) }, NOTICE_OK_MS);
    } catch (error) {
      this.showNotice(
        { state: 'err', text: fill(t('chat.saveResponseErr'), 'error', errorText(error)) },
        NOTICE_ERR_MS,
      );
    }
  }

  private showNotice(notice: SaveNotice, ttl: number | null): void {
    if (this.noticeTimer) clearTimeout(this.noticeTimer);
    this.noticeTimer = null;
    this.view.setSaveNotice(notice);
    if (ttl !== null) this.noticeTimer = setTimeout(() => this.view.setSaveNotice(null), ttl);
  }

  dismissNotice(): void {
    if (this.noticeTimer) clearTimeout(this.noticeTimer);
    this.noticeTimer = null;
    this.view.setSaveNotice(null);
  }

  dispose(): void {
    this.stopTypewriter();
    if (this.noticeTimer) clearTimeout(this.noticeTimer);
  }
}

function directQvs(data: Record<string, unknown>): Partial<Message> {
  const qvs = mergeQvs(null, data);
  return qvs ? { qvsData: qvs } : {};
}
