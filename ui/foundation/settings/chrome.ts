// The window chrome: the sidebar, and the dialogs and banners that the frame shows over every screen.
import type { SliceGet, SliceSet } from './store';

export type BuyCreditsReason = 'userInitiated' | 'lowBalance';
export type SidebarGroup = 'tools' | 'economy' | 'reportsLogs';

export interface RateLimitInfo {
  retryAfterSec?: number;
  setAt: number;
  [field: string]: unknown;
}

export interface ChromeFields {
  showBuyCreditsModal: boolean;
  buyCreditsReason: BuyCreditsReason | null;
  showLogoutConfirm: boolean;
  sessionWarning: boolean;
  rateLimitInfo: RateLimitInfo | null;
  isQuarnReachable: boolean;
  sidebarCollapsed: boolean;
  sidebarGroupCollapsed: Record<string, boolean>;
}

export interface ChromeActions {
  setShowLogoutConfirm(show: boolean): void;
  setSessionWarning(warning: boolean): void;
  setQuarnReachable(reachable: boolean): void;
  setSidebarCollapsed(collapsed: boolean): void;
  setShowBuyCreditsModal(show: boolean, reason?: BuyCreditsReason): void;
  setRateLimitInfo(info: Omit<RateLimitInfo, 'setAt'> | null): void;
  toggleSidebar(): void;
  toggleSidebarGroup(group: string): void;
  setAllSidebarGroupsCollapsed(collapsed: boolean): void;
}

export function chromeDefaults(): ChromeFields {
  return {
    showBuyCreditsModal: false,
    buyCreditsReason: null,
    showLogoutConfirm: false,
    sessionWarning: false,
    rateLimitInfo: null,
    isQuarnReachable: true,
    sidebarCollapsed: false,
    sidebarGroupCollapsed: {},
  };
}

export function chromeActions(set: SliceSet, get: SliceGet): ChromeActions {
  return {
    setShowLogoutConfirm: (showLogoutConfirm) => set({ showLogoutConfirm }),
    setSessionWarning: (sessionWarning) => set({ sessionWarning }),
    setQuarnReachable: (isQuarnReachable) => set({ isQuarnReachable }),
    setSidebarCollapsed: (sidebarCollapsed) => set({ sidebarCollapsed }),
    setShowBuyCreditsModal: (show, reason) =>
      set({ showBuyCreditsModal: show, buyCreditsReason: show ? (reason ?? 'userInitiated') : null }),
    setRateLimitInfo: (info) => set({ rateLimitInfo: info === null ? null : { ...info, setAt: Date.now() } }),
    toggleSidebar: () => set({ sidebarCollapsed: !get().sidebarCollapsed }),
    toggleSidebarGroup: (group) => {
      const groups = get().sidebarGroupCollapsed;
      set({ sidebarGroupCollapsed: { ...groups, [group]: !(groups[group] ?? false) } });
    },
    setAllSidebarGroupsCollapsed: (collapsed) =>
      set({ sidebarGroupCollapsed: { tools: collapsed, economy: collapsed, reportsLogs: collapsed } }),
  };
}
