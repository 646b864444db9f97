// The lab's state that outlives the view while the window lives: the running flag, the selection,
// the output, and the current run's abort controller, so that a view opened anew during a run can
// still cancel it.
import { create } from 'zustand';

interface LabState {
  isRunning: boolean;
  selectedTestId: string | null;
  output: string;
  runController: AbortController | null;
  setRunning(isRunning: boolean): void;
  setSelectedTestId(id: string | null): void;
  setOutput(output: string): void;
  // Makes a new abort controller the current run's and gives its signal.
  beginRun(): AbortSignal;
  // Forgets the controller of the run that has ended (only when it is still the current one).
  endRun(signal: AbortSignal): void;
  // Aborts the current run, when there is one.
  cancelRun(): void;
  resetForLogout(): void;
}

export const useLabStore = create<LabState>()((set, get) => ({
  isRunning: false,
  selectedTestId: null,
  output: '',
  runController: null,
  setRunning: (isRunning) => set({ isRunning }),
  setSelectedTestId: (selectedTestId) => set({ selectedTestId }),
  setOutput: (output) => set({ output }),
  beginRun: () => {
    const runController = new AbortController();
    set({ runController });
    return runController.signal;
  },
  endRun: (signal) => {
    if (get().runController?.signal === signal) set({ runController: null });
  },
  cancelRun: () => get().runController?.abort(),
  resetForLogout: () => {
    // A run of the user who leaves is stopped at its next look at the signal.
    get().runController?.abort();
    set({ isRunning: false, selectedTestId: null, output: '', runController: null });
  },
}));
