// The one-line notice of a newer release, with its download state and the actions on it.
import { Download, Loader2, X } from 'lucide-react';
import { useTranslation } from '../../foundation/i18n';
import { releaseNotesHeadline } from '../../billing';
import { openExternalLink } from '../../foundation/urls';
import { useUpdater } from './useUpdater';

export function UpdateBanner() {
  const { t } = useTranslation();
  const { latestInfo, showBanner, dismissSession, skipVersion, downloadPhase, applyNow } = useUpdater();
  if (!showBanner || !latestInfo) return null;
  const message =
    downloadPhase === 'downloading'
      ? t('updates.downloading')
      : downloadPhase === 'ready'
        ? t('updates.readyMessage').replace('{version}', latestInfo.version)
        : t('updates.bannerTitle').replace('{version}', latestInfo.version);
  const notes = latestInfo.releaseNotes ?? '';
  return (
    <div
      role="status"
      data-testid="update-banner"
      data-phase={downloadPhase}
      className="flex shrink-0 items-center gap-3 border-b border-corvina-accent/40 bg-corvina-accent/10 px-3 py-1.5 text-xs"
    >
      <Download size={14} className="shrink-0 text-corvina-accent" />
      <span className="font-semibold">{message}</span>
      {downloadPhase !== 'ready' && notes !== '' && (
        <span className="truncate text-corvina-light-muted dark:text-corvina-dark-muted">
          — {releaseNotesHeadline(notes)}
        </span>
      )}
      <span className="flex-1" />
      {downloadPhase === 'downloading' && <Loader2 size={14} className="animate-spin text-corvina-accent" />}
      {downloadPhase === 'ready' && (
        <button
          type="button"
          className="rounded bg-corvina-accent px-2 py-0.5 font-medium text-white hover:bg-corvina-accent2"
          onClick={() => void applyNow()}
        >
          {t('updates.installNow')}
        </button>
      )}
      {downloadPhase === 'error' && (
        <button
          type="button"
          className="rounded bg-corvina-accent px-2 py-0.5 font-medium text-white hover:bg-corvina-accent2"
          onClick={() => void openExternalLink(latestInfo.downloadUrl)}
        >
          {t('updates.downloadButton')}
        </button>
      )}
      <button
        type="button"
        className="rounded px-2 py-0.5 hover:bg-corvina-accent/15"
        title={t('updates.skipVersionTooltip')}
        onClick={skipVersion}
      >
        {t('updates.skipVersion')}
      </button>
      <button
        type="button"
        className="rounded p-0.5 hover:bg-corvina-accent/15"
        aria-label={t('updates.dismissLabel')}
        title={t('updates.dismissTooltip')}
        onClick={dismissSession}
      >
        <X size={14} />
      </button>
    </div>
  );
}
