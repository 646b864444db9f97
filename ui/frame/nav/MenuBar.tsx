// The application menu of the frameless window: File, Edit, View, Settings and Help, and the
// shortcuts Ctrl+N and Ctrl+1 to Ctrl+6.
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { useTranslation } from '../../foundation/i18n';
import { useBillingSettings } from '../../billing';
import { useSettingsStore } from '../../foundation/settingsStore';
import { openTamrikUserLink, TAMRIK_PATHS } from '../../foundation/urls';
import { packageInfo } from '../layout/packageInfo';
import {
  closeWindow,
  editCopy,
  editCut,
  editPaste,
  editRedo,
  editSelectAll,
  editUndo,
  exportActiveConversation,
  shortcutFor,
  startNewConversation,
  trackEditedField,
} from './menuActions';

type Item = { label: string; hint?: string; action: () => void } | 'sep';
interface Menu {
  id: string;
  label: string;
  items: Item[];
}

export const WEBSITE = 'https://www.tamrik.no';

export function aboutText(template: string, tagline: string): string {
  return template
    .replace('{product}', 'Corvina')
    .replace('{version}', `v${packageInfo.version}`)
    .replace('{tagline}', tagline)
    .replace('{website}', WEBSITE);
}

// A press on the menu leaves the focus (and the selection) in the field the user was in.
const keepFocus = (event: React.MouseEvent) => event.preventDefault();

export function isApprovedAgent(isAgent: boolean, status: string): boolean {
  return isAgent || status === 'approved';
}

export function MenuBar() {
  const { t, language } = useTranslation();
  const navigate = useNavigate();
  const [open, setOpen] = useState<number | null>(null);
  const bar = useRef<HTMLDivElement>(null);
  const isAgent = useSettingsStore((s) => s.isAgent);
  const agentStatus = useSettingsStore((s) => s.agentApplicationStatus);
  const { customerType } = useBillingSettings();

  const newChat = () => {
    void startNewConversation(language).then(() => navigate('/chat'));
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = shortcutFor(event);
      if (!action) return;
      event.preventDefault();
      if (action.kind === 'newChat') newChat();
      else navigate(action.to);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  useEffect(() => trackEditedField(), []);

  useEffect(() => {
    if (open === null) return;
    const onDown = (event: MouseEvent) => {
      if (bar.current && !bar.current.contains(event.target as Node)) setOpen(null);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(null);
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const go = (to: string) => () => navigate(to);
  const agent = isApprovedAgent(isAgent, agentStatus);
  const menus: Menu[] = [
    {
      id: 'file',
      label: t('menu.file'),
      items: [
        { label: t('menu.fileNewChat'), hint: 'Ctrl+N', action: newChat },
        'sep',
        { label: t('menu.fileExport'), action: () => void exportActiveConversation(language) },
        'sep',
        { label: t('menu.fileExit'), hint: 'Ctrl+Q', action: () => void closeWindow() },
      ],
    },
    {
      id: 'edit',
      label: t('menu.edit'),
      items: [
        { label: t('menu.editUndo'), hint: 'Ctrl+Z', action: editUndo },
        { label: t('menu.editRedo'), hint: 'Ctrl+Y', action: editRedo },
        'sep',
        { label: t('menu.editCut'), hint: 'Ctrl+X', action: () => void editCut() },
        { label: t('menu.editCopy'), hint: 'Ctrl+C', action: () => void editCopy() },
        { label: t('menu.editPaste'), hint: 'Ctrl+V', action: () => void editPaste() },
        'sep',
        { label: t('menu.editSelectAll'), hint: 'Ctrl+A', action: editSelectAll },
      ],
    },
    {
      id: 'view',
      label: t('menu.view'),
      items: [
        { label: t('menu.viewChat'), hint: 'Ctrl+1', action: go('/chat') },
        { label: t('menu.viewLab'), hint: 'Ctrl+2', action: go('/lab') },
        { label: t('menu.viewKnowledge'), hint: 'Ctrl+3', action: go('/knowledge') },
        'sep',
        { label: t('menu.viewDashboard'), action: go('/dashboard') },
        { label: t('menu.viewCredits'), action: go('/credit-balance') },
        { label: t('menu.viewGreenAi'), action: go('/green-ai') },
        { label: t('menu.viewModels'), action: go('/settings?tab=models') },
        'sep',
        { label: t('menu.viewAnalytics'), hint: 'Ctrl+4', action: go('/analytics') },
        'sep',
        { label: t('menu.viewReports'), action: go('/reports') },
        { label: t('menu.viewLogs'), action: go('/logs') },
      ],
    },
    {
      id: 'settings',
      label: t('menu.settings'),
      items: [
        { label: t('menu.profileAccount'), action: go('/settings?tab=profile') },
        { label: t('menu.settingsAppearance'), action: go('/settings?tab=appearance') },
        'sep',
        { label: t('menu.settingsBilling'), action: go('/settings?tab=billing') },
        { label: t('menu.settingsNotifications'), action: go('/settings?tab=notifications') },
        { label: t('menu.settingsProviders'), action: go('/settings/providers') },
        ...(customerType === 'api' ? [{ label: t('myApiKeys.title'), action: go('/my-api-keys') }] : []),
        'sep',
        agent
          ? {
              label: t('agentStatus.sectionTitleApproved'),
              action: () => void openTamrikUserLink(TAMRIK_PATHS.agentDashboard),
            }
          : { label: t('agentStatus.sectionTitle'), action: go('/settings?tab=agent') },
      ],
    },
    {
      id: 'help',
      label: t('menu.help'),
      items: [
        { label: t('menu.helpDocs'), action: go('/help') },
        { label: t('menu.helpShortcuts'), action: go('/help#shortcuts') },
        { label: t('menu.helpDemo'), action: go('/help/demo') },
        'sep',
        {
          label: t('menu.helpAbout'),
          action: () => window.alert(aboutText(t('menu.aboutTpl'), t('menu.aboutTagline'))),
        },
      ],
    },
  ];

  return (
    <div ref={bar} role="menubar" aria-label={t('titleBar.mainMenu')} className="flex h-7 items-center px-1 text-xs">
      {menus.map((menu, index) => (
        <div key={menu.id} className="relative">
          <button
            type="button"
            role="menuitem"
            aria-haspopup="menu"
            aria-expanded={open === index}
            className={`rounded px-2 py-0.5 hover:bg-corvina-light-surface dark:hover:bg-corvina-dark-surface ${
              open === index ? 'bg-corvina-light-surface dark:bg-corvina-dark-surface' : ''
            }`}
            onMouseDown={keepFocus}
            onClick={() => setOpen(open === index ? null : index)}
            onMouseEnter={() => {
              if (open !== null && open !== index) setOpen(index);
            }}
          >
            {menu.label}
          </button>
          {open === index && (
            <div
              role="menu"
              aria-label={menu.label}
              className="absolute left-0 top-full z-30 mt-0.5 min-w-56 rounded border border-corvina-light-border bg-corvina-light-bg py-1 shadow-lg dark:border-corvina-dark-border dark:bg-corvina-dark-surface"
            >
              {menu.items.map((item, i) =>
                item === 'sep' ? (
                  <div
                    key={`sep-${i}`}
                    role="separator"
                    className="my-1 border-t border-corvina-light-border dark:border-corvina-dark-border"
                  />
                ) : (
                  <button
                    key={item.label}
                    type="button"
                    role="menuitem"
                    className="flex w-full items-center justify-between gap-6 px-3 py-1 text-left hover:bg-corvina-accent/15"
                    onMouseDown={keepFocus}
                    onClick={() => {
                      setOpen(null);
                      item.action();
                    }}
                  >
                    <span>{item.label}</span>
                    {item.hint && (
                      <span className="font-mono text-corvina-light-muted dark:text-corvina-dark-muted">
                        {item.hint}
                      </span>
                    )}
                  </button>
                ),
              )}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
