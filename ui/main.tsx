import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { provideHelpSeeder } from './foundation/ports';
import { App } from './frame/App';
import { ErrorBoundary } from './frame/ErrorBoundary';
import './index.css';

// The help articles are seeded by the database set-up; their texts load only when it runs.
provideHelpSeeder(() => import('./frame/help/helpSeed').then(({ seedHelpContent }) => seedHelpContent()));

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
