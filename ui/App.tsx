import { useEffect } from 'react';

// The application shell. The frame (routes, title bar, sidebar) mounts here.
export function App() {
  useEffect(() => {
    requestAnimationFrame(() => {
      // Lets the start-up benchmark and the end-to-end tests see the first frame after mount.
      document.documentElement.setAttribute('data-corvina-ready', '');
      // The foundation's background work starts after the first frame, from a chunk of its own, so it
      // never delays the window's first paint.
      void import('./foundation/startup').then(({ startFoundation }) => startFoundation());
    });
  }, []);
  return <main className="app-shell" />;
}
