// The help centre's categories, in their order.
export const HELP_CATEGORIES: readonly string[] = [
  'getting-started',
  'chat',
  'models',
  'savings',
  'knowledge-base',
  'lab',
  'analytics',
  'settings',
  'profile',
  'quickchat',
  'troubleshooting',
];

// The dictionary keys that code builds at run time from data values, by pattern ("${}" stands for the
// value), with every value the code can produce.
export const RUNTIME_KEYS: Record<string, readonly string[]> = {
  'chat.budgetLevel${}': ['1', '2', '3', '4', '5'],
  'help.categories.${}': HELP_CATEGORIES,
  'demoMessages.categories.${}': ['short', 'business', 'long', 'reasoning', 'recall', 'norwegian'],
  'demoMessages.${}.label': Array.from({ length: 20 }, (_, i) => `m${String(i + 1).padStart(2, '0')}`),
  'demoMessages.${}.text': Array.from({ length: 20 }, (_, i) => `m${String(i + 1).padStart(2, '0')}`),
  'logs.audit.categories.${}': ['auth', 'export', 'settings', 'data', 'security'],
};
