// The knowledge base screen: import files, web pages and bookmarks; pin, preview and delete documents.
import { Bookmark as BookmarkIcon, Eye, ExternalLink, Globe, Pin, PinOff, Trash2, Upload, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '../foundation/i18n';
import type { Bookmark } from '../host';
import {
  filterBookmarks,
  importUrl,
  loadBookmarks,
  openInBrowser,
  outcomeMessage,
  pickAndImportFiles,
} from './knowledgeImport';
import { useKnowledgeStore, type KnowledgeDoc } from './knowledgeStore';
import { estimateTokens, isWebDocument } from './knowledgeText';
import { errorText } from '../foundation/errorText';
import { Dialog } from '../foundation/view/Dialog';

const grouped = (n: number) => n.toLocaleString();

function BookmarkPicker({ onPick, onClose }: { onPick: (url: string) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const [state, setState] = useState<{ list: Bookmark[] | null; error: string | null }>(() => ({
    list: cachedBookmarks,
    error: null,
  }));
  const [search, setSearch] = useState('');
  useEffect(() => {
    if (cachedBookmarks !== null) return;
    let live = true;
    loadBookmarks().then(
      (list) => {
        cachedBookmarks = list;
        if (live) setState({ list, error: null });
      },
      (error: unknown) => {
        if (live) setState({ list: null, error: errorText(error) });
      },
    );
    return () => {
      live = false;
    };
  }, []);
  const { list, error } = state;
  const shown = list ? filterBookmarks(list, search) : [];
  return (
    <div className="mt-2 rounded-md border border-corvina-light-border p-2 text-sm dark:border-corvina-dark-border">
      <div className="mb-2 flex gap-2">
        <input
          autoFocus
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          placeholder={t('knowledge.bookmarksSearchPlaceholder')}
          aria-label={t('knowledge.bookmarksSearchPlaceholder')}
          className="min-w-0 flex-1 rounded border bg-transparent px-2 py-1"
        />
        <button type="button" aria-label={t('common.close')} onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      {list === null && error === null && <p>{t('common.loading')}</p>}
      {error !== null && <p className="text-corvina-danger">{error}</p>}
      {list !== null && list.length === 0 && <p>{t('knowledge.bookmarksEmpty')}</p>}
      {list !== null && list.length > 0 && shown.length === 0 && <p>{t('knowledge.bookmarksNoMatch')}</p>}
      <ul className="max-h-64 overflow-y-auto">
        {shown.map((b, i) => (
          <li key={`${b.url}-${i}`}>
            <button
              type="button"
              onClick={() => onPick(b.url)}
              className="block w-full rounded px-2 py-1 text-left hover:bg-corvina-accent/10"
            >
              <div className="truncate font-medium">{b.title}</div>
              <div className="truncate text-xs text-corvina-accent">{b.url}</div>
              <div className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
                {[b.browser, b.folder].join(' · ')}
              </div>
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

// Kept for the showing of the screen; a failed load is tried again at the next opening.
let cachedBookmarks: Bookmark[] | null = null;

function Preview({ doc, onClose }: { doc: KnowledgeDoc; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <Dialog
      backdropClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/40"
      className="flex max-h-[80vh] w-[min(48rem,90vw)] flex-col rounded-lg bg-corvina-light-bg p-4 dark:bg-corvina-dark-surface"
      onClose={onClose}
      label={doc.filename}
    >
      <div className="mb-2 flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <h2 className="truncate font-semibold">{doc.filename}</h2>
          <p className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
            ~{grouped(estimateTokens(doc.content))} {t('knowledge.tokensSuffix')} · {grouped(doc.content.length)} chars
            · {t('knowledge.previewSubtitle')}
          </p>
        </div>
        {isWebDocument(doc.filename) && (
          <button type="button" title={t('knowledge.openInBrowser')} onClick={() => void openInBrowser(doc.filename)}>
            <ExternalLink size={16} />
          </button>
        )}
        <button type="button" aria-label={t('common.close')} onClick={onClose}>
          <X size={16} />
        </button>
      </div>
      <pre className="min-h-0 flex-1 overflow-auto whitespace-pre-wrap text-sm">{doc.content}</pre>
    </Dialog>
  );
}

export function KnowledgeView() {
  const { t } = useTranslation();
  const documents = useKnowledgeStore((s) => s.documents);
  const isLoading = useKnowledgeStore((s) => s.isLoading);
  const [message, setMessage] = useState('');
  const [address, setAddress] = useState('');
  const [busy, setBusy] = useState(false);
  const [picker, setPicker] = useState(false);
  const [preview, setPreview] = useState<KnowledgeDoc | null>(null);
  const addressRow = useRef<HTMLDivElement>(null);

  useEffect(() => {
    cachedBookmarks = null;
    void useKnowledgeStore.getState().loadDocuments();
  }, []);

  useEffect(() => {
    if (!picker) return;
    const close = (e: MouseEvent) => {
      if (!addressRow.current?.contains(e.target as Node)) setPicker(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [picker]);

  const upload = async () => {
    const outcome = await pickAndImportFiles(t);
    if (outcome) setMessage(outcomeMessage(outcome, t));
  };

  const addUrl = async () => {
    const url = address.trim();
    if (url === '' || busy) return;
    setBusy(true);
    setMessage('');
    try {
      const result = await importUrl(url, t);
      if (result.added) setAddress('');
      setMessage(result.message);
    } finally {
      setBusy(false);
    }
  };

  const pinned = documents.filter((d) => d.pinned);
  const sumTokens = (list: KnowledgeDoc[]) => list.reduce((n, d) => n + estimateTokens(d.content), 0);
  const total = (key: string, list: KnowledgeDoc[]) =>
    t(key)
      .replace('${tokens}', grouped(sumTokens(list)))
      .replace('${count}', grouped(list.length));

  return (
    <div className="mx-auto flex h-full max-w-4xl flex-col gap-3 overflow-y-auto p-6" data-testid="knowledge-view">
      <div className="flex items-start justify-between gap-4">
        <div>
          <h1 className="text-xl font-bold">{t('knowledge.title')}</h1>
          <p className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
            {t('knowledge.supportedTypes')}
          </p>
        </div>
        <button
          type="button"
          onClick={() => void upload()}
          className="flex items-center gap-1 rounded-md bg-corvina-accent px-3 py-1.5 text-sm text-white"
        >
          <Upload size={14} />
          {t('knowledge.upload')}
        </button>
      </div>
      <p className="text-sm">{t('knowledge.intro')}</p>
      {documents.length > 0 && (
        <p className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
          {total('knowledge.tokensPinnedTotal', pinned)} · {total('knowledge.tokensAllTotal', documents)}
        </p>
      )}
      <div ref={addressRow}>
        <div className="flex gap-2">
          <input
            value={address}
            disabled={busy}
            onChange={(e) => setAddress(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') void addUrl();
            }}
            placeholder={t('knowledge.urlPlaceholder')}
            aria-label={t('knowledge.urlPlaceholder')}
            className="min-w-0 flex-1 rounded-md border border-corvina-light-border bg-transparent px-2 py-1 text-sm dark:border-corvina-dark-border"
          />
          <button
            type="button"
            disabled={busy}
            onClick={() => void addUrl()}
            className="flex items-center gap-1 rounded-md border px-2 py-1 text-sm disabled:opacity-50"
          >
            <Globe size={14} />
            {busy ? t('knowledge.fetching') : t('knowledge.addUrl')}
          </button>
          <button
            type="button"
            disabled={busy}
            title={t('knowledge.bookmarksTooltip')}
            onClick={() => setPicker((p) => !p)}
            className="flex items-center gap-1 rounded-md border px-2 py-1 text-sm disabled:opacity-50"
          >
            <BookmarkIcon size={14} />
            {t('knowledge.fromBookmarks')}
          </button>
        </div>
        {picker && (
          <BookmarkPicker
            onClose={() => setPicker(false)}
            onPick={(url) => {
              setAddress(url);
              setPicker(false);
            }}
          />
        )}
      </div>
      <p className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">{t('knowledge.urlHelp')}</p>
      {message !== '' && (
        <pre
          role="alert"
          className="whitespace-pre-wrap rounded-md border border-corvina-danger p-2 text-sm text-corvina-danger"
        >
          {message}
        </pre>
      )}
      {isLoading && <p>{t('common.loading')}</p>}
      {!isLoading && documents.length === 0 && (
        <div className="py-8 text-center">
          <p className="font-medium">{t('knowledge.empty')}</p>
          <p className="text-sm text-corvina-light-muted dark:text-corvina-dark-muted">{t('knowledge.emptyDesc')}</p>
        </div>
      )}
      <ul className="space-y-2" aria-label={t('knowledge.title')}>
        {documents.map((doc) => {
          const web = isWebDocument(doc.filename);
          return (
            <li
              key={doc.id}
              className={`flex items-center gap-2 rounded-md border p-2 ${
                doc.pinned
                  ? 'border-corvina-accent bg-corvina-accent/5'
                  : 'border-corvina-light-border dark:border-corvina-dark-border'
              }`}
            >
              <div className="min-w-0 flex-1">
                <button
                  type="button"
                  title={web ? t('knowledge.openInBrowser') : t('knowledge.previewContent')}
                  onClick={() => (web ? void openInBrowser(doc.filename) : setPreview(doc))}
                  className="block max-w-full truncate text-left font-medium"
                >
                  {doc.filename}
                </button>
                <div className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
                  ~{grouped(estimateTokens(doc.content))} {t('knowledge.tokensSuffix')} · {grouped(doc.content.length)}{' '}
                  chars · {new Date(doc.createdAt).toLocaleDateString()}
                </div>
              </div>
              <button type="button" title={t('knowledge.previewContent')} onClick={() => setPreview(doc)}>
                <Eye size={14} />
              </button>
              {web && (
                <button
                  type="button"
                  title={t('knowledge.openInBrowser')}
                  onClick={() => void openInBrowser(doc.filename)}
                >
                  <ExternalLink size={14} />
                </button>
              )}
              <button
                type="button"
                title={doc.pinned ? t('knowledge.unpin') : t('knowledge.pinTooltip')}
                aria-pressed={doc.pinned}
                onClick={() => useKnowledgeStore.getState().togglePinned(doc.id)}
              >
                {doc.pinned ? <PinOff size={14} /> : <Pin size={14} />}
              </button>
              <button
                type="button"
                title={t('chat.delete')}
                onClick={() => useKnowledgeStore.getState().removeDocument(doc.id)}
              >
                <Trash2 size={14} />
              </button>
            </li>
          );
        })}
      </ul>
      {preview && <Preview doc={preview} onClose={() => setPreview(null)} />}
    </div>
  );
}
