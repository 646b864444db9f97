// The frame's public interface, for the page's entry and for test set-ups: the root view, the error
// boundary around it, the wiring every window installs before it opens the database, and the early fetch
// of the window's first screen.
export { App } from './App';
export { ErrorBoundary } from './ErrorBoundary';
export { preloadFirstScreen } from './routes';
export { installPorts } from './wiring';
