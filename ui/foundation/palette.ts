// The theme's colour roles as the views use them.
export const palette = {
  accent: 'text-corvina-accent',
  accent2: 'text-corvina-accent2',
  success: 'text-corvina-success',
  warning: 'text-corvina-warning',
  danger: 'text-corvina-danger',
  muted: 'text-corvina-light-muted dark:text-corvina-dark-muted',
  surface: 'bg-corvina-light-surface dark:bg-corvina-dark-surface',
  border: 'border-corvina-light-border dark:border-corvina-dark-border',
  neutralTint: 'bg-black/5 dark:bg-white/10',
} as const;
