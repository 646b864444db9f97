import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { App, ErrorBoundary, installPorts } from './frame';
import './index.css';

// Every window (the main window and the quick chat) wires the program together before anything opens
// the database.
installPorts();

// The typefaces are fetched and read as the page starts, rather than when the first screen's layout meets
// them and holds its first frame.
document.fonts.forEach((face) => void face.load().catch(() => {}));

// Builds for the test suite let end-to-end tests drive the credential vault in any window; other
// builds leave this out entirely.
if (import.meta.env.VITE_CORVINA_TEST_SEAMS === '1') {
  void import('./foundation/credentials').then(({ storeCredential, getCredential }) => {
    Object.assign(globalThis, { __corvinaVault: { storeCredential, getCredential } });
  });
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <BrowserRouter>
        <App />
      </BrowserRouter>
    </ErrorBoundary>
  </StrictMode>,
);
