// The frame's public interface, for the page's entry and for test set-ups: the root view, the error
// boundary around it and the wiring every window installs before it opens the database.
export { App } from './App';
export { ErrorBoundary } from './ErrorBoundary';
export { installPorts } from './wiring';
