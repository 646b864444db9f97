// The administrator tools at the end of the profile page: endpoint probes, the figure dump, the
// synchronisation diagnostics and the reset of local data. The fixed texts here are Norwegian and
// English as the support staff who read them expect; nothing shows a character of a secret.
import { useEffect, useRef, useState } from 'react';
import { ShieldAlert } from 'lucide-react';
import { wipeAllUserData } from '../../foundation/persistence';
import { useTranslation } from '../../foundation/i18n/index';
import { useSettingsStore } from '../../foundation/settingsStore';
import { saveSyncReport } from './reportFile';
import { useKnowledgeStore } from '../../chat';
import { useChatStore } from '../../foundation/chatStore';
import { getBillingHistory } from '../../billing';
import { formatLocalDate, getDashboardSnapshot } from '../../insight';
import { objectOr } from '../../foundation/json';
import { fetchProfile } from '../../account';
// The probes come from their own module, not the account's front door: the front door is in the first
// script of every window, and the probes run only from this page.
import {
  corvinaKeyLines,
  formatSyncDiagnostics,
  probeCopyText,
  probeCorvinaKeyEndpoint,
  probeProfileEndpoint,
  profileLines,
  runSyncDiagnostics,
  type CorvinaKeyProbeResult,
  type ProfileProbeResult,
  type SyncDiagnosticsReport,
} from '../../account/syncDiagnostics';
import { errorText } from '../../foundation/errorText';

const copy = (text: string) => void navigator.clipboard?.writeText(text).catch(() => {});
const smallButton =
  'rounded-md border border-corvina-light-border px-2.5 py-1 text-xs hover:bg-corvina-light-bg disabled:opacity-60 dark:border-corvina-dark-border dark:hover:bg-corvina-dark-bg';
const block =
  'mt-2 max-h-64 overflow-auto whitespace-pre-wrap break-all rounded-md bg-black/5 p-2 font-mono text-[11px] dark:bg-white/5';

const numberOf = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const indented = (v: unknown) => JSON.stringify(v ?? null, null, 2);

// The dump of the account figures next to the figures the dashboard shows from them.
export async function buildFigureDump(today = new Date()): Promise<string> {
  const from = formatLocalDate(new Date(today.getFullYear(), today.getMonth(), 1));
  const to = formatLocalDate(today);
  const [profile, history, snapshot] = await Promise.all([
    fetchProfile(),
    getBillingHistory(from, to, 500, 'day'),
    getDashboardSnapshot(),
  ]);
  const snap = objectOr(snapshot);
  const billing = objectOr(snap.billing);
  const month = objectOr(billing.month);
  const environment = objectOr(snap.environment);
  const employees = snap.employees;
  const nullText = '(null — Quarn mangler endpoint)';
  const charge = numberOf(month.customerChargeUsd);
  const gross = numberOf(month.grossSavingsUsd);
  const clientPct = charge + gross > 0 ? Math.round((gross / (charge + gross)) * 100) : 0;
  const row = (label: string, value: string | number) => `${label.padEnd(28)}${value}`;
  const lines = [
    '=== GATE3 SPEILING-DEBUG ===',
    `${'Genereret:'.padEnd(11)}${new Date().toISOString()}`,
    `${'Periode:'.padEnd(11)}${from} → ${to}`,
    '',
    '--- /api/me (fetchProfile) ---',
    profile ? indented(profile) : '(null)',
    '',
    '--- /api/usage/history (måned, period=day) ---',
  ];
  if (history) {
    const periods = (history as { periods?: unknown }).periods;
    lines.push(
      'summary:',
      indented(history.summary),
      `entries.length: ${history.entries.length}`,
      `periods.length: ${Array.isArray(periods) ? periods.length : '(missing)'}`,
    );
  } else {
    lines.push('(null — endepunkt unåelig)');
  }
  lines.push(
    '',
    '--- DashboardSnapshot KVX bruker ---',
    `${'plan:'.padEnd(13)}${snap.plan != null ? JSON.stringify(snap.plan) : nullText}`,
    `${'employees:'.padEnd(13)}${Array.isArray(employees) ? `${employees.length} rader` : nullText}`,
    `${'apiKeyCount:'.padEnd(13)}${snap.apiKeyCount != null ? String(snap.apiKeyCount) : '(null)'}`,
    'billing.month:',
    indented(billing.month),
    'billing.today:',
    indented(billing.today),
    'environment (klima):',
    indented(snap.environment),
    '',
    '--- KVX-side tall slik dashboardet rendrer (samme felter som EnvCard og SavingsCard) ---',
    `Besparelse-prosent (Quarn total_savings_pct): ${history ? numberOf(objectOr(history.summary).totalSavingsPct) : 0}`,
    `Besparelse-prosent (KVX klient-side, kontroll): ${clientPct}%`,
    `Besparelse-prosent (rendret i hovedkort): ${numberOf(month.savingsPct)}%`,
    row('Tokens denne måned:', numberOf(month.tokensUsed)),
    row('Spart denne måned (USD):', numberOf(month.customerSavingsUsd).toFixed(6)),
    row('Charge denne måned (USD):', charge.toFixed(6)),
    row('Energi (kWh):', numberOf(environment.energyKwh)),
    row('CO2 (kg):', numberOf(environment.co2Kg)),
    row('Vann (L):', numberOf(environment.waterLiters)),
    row('GPU-timer:', numberOf(environment.gpuHours)),
    row('Datacenter (m²):', numberOf(environment.datacenterAreaM2)),
  );
  return lines.join('\n');
}

function useStillOpen() {
  const open = useRef(true);
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);
  return open;
}

export function ProfileAdminTools() {
  const { t } = useTranslation();
  const open = useStillOpen();
  const [expanded, setExpanded] = useState(false);
  const [probing, setProbing] = useState(false);
  const [keyProbe, setKeyProbe] = useState<CorvinaKeyProbeResult | null>(null);
  const [profileProbe, setProfileProbe] = useState<ProfileProbeResult | null>(null);
  const [dumping, setDumping] = useState(false);
  const [dump, setDump] = useState('');
  const [diagnosing, setDiagnosing] = useState(false);
  const [report, setReport] = useState<SyncDiagnosticsReport | null>(null);
  const [reportText, setReportText] = useState('');
  const [wiping, setWiping] = useState(false);
  const [wipeStatus, setWipeStatus] = useState('');

  const runProbes = async () => {
    setProbing(true);
    setKeyProbe(null);
    setProfileProbe(null);
    try {
      const [key, profile] = await Promise.all([probeCorvinaKeyEndpoint(), probeProfileEndpoint()]);
      if (!open.current) return;
      setKeyProbe(key);
      setProfileProbe(profile);
    } catch (error) {
      console.warn('[debug] probe failed:', error);
    }
    if (open.current) setProbing(false);
  };

  const runDump = async () => {
    setDumping(true);
    setDump('');
    let text: string;
    try {
      text = await buildFigureDump();
    } catch (error) {
      text = `Feil: ${errorText(error)}`;
    }
    if (!open.current) return;
    setDump(text);
    setDumping(false);
  };

  const runDiagnostics = async () => {
    setDiagnosing(true);
    setReport(null);
    setReportText('');
    try {
      const next = await runSyncDiagnostics();
      if (!open.current) return;
      setReport(next);
      setReportText(formatSyncDiagnostics(next));
    } catch (error) {
      if (open.current) setReportText(`Diagnose feilet: ${errorText(error)}`);
    }
    if (open.current) setDiagnosing(false);
  };

  const saveReport = async () => {
    try {
      await saveSyncReport(reportText);
    } catch (error) {
      console.warn('[syncDiag] save failed:', error);
    }
  };

  const runWipe = async () => {
    if (wiping) return;
    if (!window.confirm(t('profile.wipe.confirmBody'))) return;
    setWiping(true);
    setWipeStatus(t('profile.wipe.statusDeleting'));
    try {
      const counts = await wipeAllUserData();
      useChatStore.getState().resetForLogout();
      useKnowledgeStore.getState().resetForLogout();
      try {
        const profile = await fetchProfile();
        if (profile) useSettingsStore.getState().setCreditBalance(profile.creditBalance);
      } catch {
        // The balance shown stays as it was.
      }
      let done = t('profile.wipe.statusDone');
      for (const [name, count] of Object.entries(counts)) done = done.replace(`{${name}}`, String(count));
      if (open.current) setWipeStatus(done);
    } catch (error) {
      if (open.current) setWipeStatus(`${t('profile.wipe.statusErrorPrefix')}: ${errorText(error)}`);
    }
    if (open.current) setWiping(false);
  };

  const s = report?.summary;
  return (
    <section
      className="rounded-xl border border-corvina-light-border p-4 dark:border-corvina-dark-border"
      data-testid="admin-tools"
    >
      <button
        type="button"
        onClick={() => setExpanded(!expanded)}
        className="flex items-center gap-2 text-sm font-medium"
      >
        <ShieldAlert size={16} className="text-corvina-warning" />
        {t('profile.debugTitle')} ({expanded ? t('profile.debugHide') : t('profile.debugShow')})
      </button>
      {expanded && (
        <div className="mt-3 flex flex-col gap-4 text-sm">
          <div>
            <div className="flex gap-2">
              <button type="button" className={smallButton} disabled={probing} onClick={() => void runProbes()}>
                {probing ? t('profile.debugRunning') : t('profile.debugRunProbe')}
              </button>
              {(keyProbe || profileProbe) && (
                <button
                  type="button"
                  className={smallButton}
                  onClick={() => copy(probeCopyText(keyProbe, profileProbe))}
                >
                  {t('profile.debugCopyResult')}
                </button>
              )}
            </div>
            {keyProbe && <ProbeBox title="CORVINA-key endpoint" lines={corvinaKeyLines(keyProbe, false)} />}
            {profileProbe && <ProbeBox title="/api/me endpoint" lines={profileLines(profileProbe, false)} />}
          </div>

          <div className="border-t border-corvina-light-border pt-3 dark:border-corvina-dark-border">
            <div className="flex gap-2">
              <button type="button" className={smallButton} disabled={dumping} onClick={() => void runDump()}>
                {dumping ? t('profile.mirrorDebug.fetching') : t('profile.mirrorDebug.run')}
              </button>
              {dump && (
                <button type="button" className={smallButton} onClick={() => copy(dump)}>
                  {t('profile.debugCopyResult')}
                </button>
              )}
            </div>
            {dump && <pre className={block}>{dump}</pre>}
          </div>

          <div className="border-t border-corvina-light-border pt-3 dark:border-corvina-dark-border">
            <div className="flex flex-wrap items-center gap-2">
              <button type="button" className={smallButton} disabled={diagnosing} onClick={() => void runDiagnostics()}>
                {diagnosing ? 'Prober…' : 'Synk-diagnostikk (til-kvx-008)'}
              </button>
              {reportText && (
                <>
                  <button type="button" className={smallButton} onClick={() => copy(reportText)}>
                    Kopier
                  </button>
                  <button type="button" className={smallButton} onClick={() => void saveReport()}>
                    Lagre som .md
                  </button>
                </>
              )}
              <span className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
                Probe alle Quarn-endepunkter med nåværende Bearer-token.
              </span>
            </div>
            {report && s && (
              <div className="mt-2 flex flex-wrap gap-3 text-xs" data-testid="diagnostics-strip">
                <span>Token: {report.hasToken ? `${report.tokenLength} tegn` : 'MANGLER'}</span>
                <span className="text-corvina-success">{s.ok} OK</span>
                {s.unauthorized > 0 && <span className="text-corvina-danger">{s.unauthorized} × 401</span>}
                {s.notFound > 0 && <span className="text-corvina-warning">{s.notFound} × 404</span>}
                {s.serverError > 0 && <span className="text-corvina-danger">{s.serverError} × 5xx</span>}
                {s.networkError > 0 && <span className="text-corvina-danger">{s.networkError} × nett</span>}
              </div>
            )}
            {reportText && <pre className={block}>{reportText}</pre>}
          </div>

          <div className="border-t border-corvina-light-border pt-3 dark:border-corvina-dark-border">
            <div className="flex flex-wrap items-center gap-2">
              <button
                type="button"
                disabled={wiping}
                onClick={() => void runWipe()}
                className="rounded-md bg-corvina-danger px-2.5 py-1 text-xs text-white hover:opacity-90 disabled:opacity-60"
              >
                {wiping ? t('profile.wipe.statusDeleting') : t('profile.wipe.buttonLabel')}
              </button>
              <span className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
                {t('profile.wipe.helperText')}
              </span>
            </div>
            {wipeStatus && <pre className={block}>{wipeStatus}</pre>}
          </div>
        </div>
      )}
    </section>
  );
}

function ProbeBox({ title, lines }: { title: string; lines: string[] }) {
  return (
    <div className="mt-2 rounded-md border border-corvina-light-border p-2 dark:border-corvina-dark-border">
      <div className="mb-1 text-xs font-semibold">{title}</div>
      <pre className="whitespace-pre-wrap break-all font-mono text-[11px]">
        {lines.map((line) => (
          <div key={line} className={line.startsWith('Error: ') ? 'text-corvina-danger' : ''}>
            {line}
          </div>
        ))}
      </pre>
    </div>
  );
}
