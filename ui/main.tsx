import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { provideHelpSeeder } from './foundation/neighbours/helpCentre';
import { App } from './frame/App';
import { ErrorBoundary } from './frame/ErrorBoundary';
import './index.css';

// The help articles are seeded by the database set-up; their texts load only when it runs.
provideHelpSeeder(() => import('./frame/help/helpSeed').then(({ seedHelpContent }) => seedHelpContent()));

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <BrowserRouter>
        <App />
      </BrowserRouter>
    </ErrorBoundary>
  </StrictMode>,
);
