import { useEffect } from 'react';

// The application shell. The frame (routes, title bar, sidebar) mounts here.
export function App() {
  useEffect(() => {
    // Lets the start-up benchmark and the end-to-end tests see the first frame after mount.
    requestAnimationFrame(() => document.documentElement.setAttribute('data-corvina-ready', ''));
  }, []);
  return <main className="app-shell" />;
}
