// The shape of the page-help table.
export interface PageHelpContent {
  title: string;
  intro: string;
  sections: { heading: string; body: string }[];
  tips?: string[];
  shortcuts?: { keys: string; description: string }[];
  related?: string[];
}

export interface PageHelpEntry {
  route: string;
  icon: string;
  manualGroup: 'getting-started' | 'main-app' | 'economy' | 'knowledge' | 'settings' | 'reports' | 'logs' | 'support';
  manualOrder: number;
  nb: PageHelpContent;
  en: PageHelpContent;
}
