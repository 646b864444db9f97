// Whether the page-help drawer is open, per window and never saved.
import { create } from 'zustand';

interface HelpStore {
  isOpen: boolean;
  openHelp(): void;
  closeHelp(): void;
  toggleHelp(): void;
}

export const useHelpStore = create<HelpStore>()((set, get) => ({
  isOpen: false,
  openHelp: () => set({ isOpen: true }),
  closeHelp: () => set({ isOpen: false }),
  toggleHelp: () => set({ isOpen: !get().isOpen }),
}));
