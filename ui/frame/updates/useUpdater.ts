// The update checker of one shown banner: asks for the running version once, checks at once, on every
// focus and every 30 minutes, downloads a newer release in the background and installs it on request.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../host';
import { useSettingsStore } from '../../foundation/settingsStore';
import { fetchLatestVersion, hostFindsNewer, isNewerVersion, type UpdateInfo } from './updater';

export type DownloadPhase = 'idle' | 'downloading' | 'ready' | 'error';

const CHECK_INTERVAL_MS = 1_800_000;

export function useUpdater() {
  const [currentVersion, setCurrentVersion] = useState('');
  const [latestInfo, setLatestInfo] = useState<UpdateInfo | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [downloadPhase, setDownloadPhase] = useState<DownloadPhase>('idle');
  const startedVersion = useRef<string | null>(null);
  const skipped = useSettingsStore((s) => s.skippedUpdateVersion);

  useEffect(() => {
    let shown = true;
    invoke('plugin:app|version').then(
      (version) => {
        if (shown) setCurrentVersion(version);
      },
      () => {},
    );
    return () => {
      shown = false;
    };
  }, []);

  useEffect(() => {
    if (!currentVersion) return;
    let shown = true;
    const check = async () => {
      const info = await fetchLatestVersion();
      if (!shown || !info) return;
      if (!isNewerVersion(currentVersion, info.version)) {
        setLatestInfo(null);
        return;
      }
      setLatestInfo(info);
      // The host installs only what its own rule finds newer; a download it would discard is not started.
      if (!info.sha256 || info.version === startedVersion.current || !hostFindsNewer(currentVersion, info.version))
        return;
      startedVersion.current = info.version;
      setDownloadPhase('downloading');
      try {
        await invoke('download_update', { url: info.downloadUrl, expectedSha256: info.sha256, version: info.version });
        if (shown) setDownloadPhase('ready');
      } catch (error) {
        console.warn('[updater] background download failed:', error);
        startedVersion.current = null;
        if (shown) setDownloadPhase('error');
      }
    };
    const onFocus = () => void check();
    void check();
    window.addEventListener('focus', onFocus);
    const timer = setInterval(() => void check(), CHECK_INTERVAL_MS);
    return () => {
      shown = false;
      window.removeEventListener('focus', onFocus);
      clearInterval(timer);
    };
  }, [currentVersion]);

  const dismissSession = useCallback(() => setDismissed(true), []);
  const skipVersion = useCallback(() => {
    if (!latestInfo) return;
    useSettingsStore.getState().setSkippedUpdateVersion(latestInfo.version);
    setDismissed(true);
  }, [latestInfo]);
  const applyNow = useCallback(async () => {
    if (downloadPhase !== 'ready') return;
    try {
      await invoke('apply_pending_update_now');
      await invoke('plugin:process|exit', { code: 0 });
    } catch (error) {
      console.warn('[updater] apply-now failed:', error);
      setDownloadPhase('error');
    }
  }, [downloadPhase]);

  const showBanner = latestInfo !== null && !dismissed && skipped !== latestInfo.version;
  return { currentVersion, latestInfo, showBanner, dismissSession, skipVersion, downloadPhase, applyNow };
}
