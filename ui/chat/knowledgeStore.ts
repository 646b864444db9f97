// The window's knowledge documents: imported files and pages, the pinned ones sent with every request.
import { create } from 'zustand';
import {
  deleteKnowledgeDoc,
  loadKnowledgeDocs,
  saveKnowledgeDoc,
  toggleKnowledgeDocPinned,
  type KnowledgeDoc,
} from '../foundation/persistence';
import { buildPinnedContent } from './knowledgeText';
import { setPinnedContextSource } from './pinnedContext';

export type { KnowledgeDoc };

interface KnowledgeState {
  documents: KnowledgeDoc[];
  isLoading: boolean;
  loadDocuments(): Promise<void>;
  addDocument(doc: KnowledgeDoc): Promise<void>;
  removeDocument(id: string): void;
  togglePinned(id: string): void;
  getPinnedContent(): string;
  resetForLogout(): void;
}

export const useKnowledgeStore = create<KnowledgeState>()((set, get) => ({
  documents: [],
  isLoading: false,
  async loadDocuments() {
    set({ isLoading: true });
    try {
      const rows = await loadKnowledgeDocs();
      set({
        documents: rows.map((row) => ({
          id: row.id as string,
          filename: row.filename as string,
          content: row.content as string,
          pinned: row.pinned === 1,
          createdAt: row.created_at as string,
        })),
      });
    } catch (error) {
      console.warn('Failed to load knowledge docs:', error);
    } finally {
      set({ isLoading: false });
    }
  },
  async addDocument(doc) {
    set({ documents: [doc, ...get().documents] });
    await saveKnowledgeDoc(doc);
  },
  removeDocument(id) {
    set({ documents: get().documents.filter((d) => d.id !== id) });
    deleteKnowledgeDoc(id).catch((error: unknown) => console.warn(error));
  },
  togglePinned(id) {
    set({ documents: get().documents.map((d) => (d.id === id ? { ...d, pinned: !d.pinned } : d)) });
    toggleKnowledgeDocPinned(id).catch((error: unknown) => console.warn(error));
  },
  getPinnedContent: () => buildPinnedContent(get().documents),
  resetForLogout() {
    set({ documents: [], isLoading: false });
  },
}));

setPinnedContextSource(() => useKnowledgeStore.getState().getPinnedContent());
