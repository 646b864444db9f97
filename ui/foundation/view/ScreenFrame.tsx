// The page a routed screen draws in: a centred column of the screen's own width, and its title with
// the line of text under it. Each screen keeps its own width, gap, casing and intro classes.
import type { ReactNode } from 'react';

const muted = 'text-corvina-light-muted dark:text-corvina-dark-muted';

export interface ScreenFrameProps {
  // The column's widest extent, as a Tailwind class ('max-w-5xl').
  width: string;
  gap?: string;
  testId?: string;
  children: ReactNode;
}

export function ScreenFrame({ width, gap = 'gap-4', testId, children }: ScreenFrameProps) {
  return (
    <div className={`mx-auto flex ${width} flex-col ${gap} p-6`} data-testid={testId}>
      {children}
    </div>
  );
}

export interface ScreenTitleProps {
  title: ReactNode;
  intro?: ReactNode;
  uppercase?: boolean;
  // The element around the two ('header' by default) and its classes.
  as?: 'header' | 'div';
  className?: string;
  introClassName?: string;
  introTestId?: string;
}

export function ScreenTitle({
  title,
  intro,
  uppercase = false,
  as: Box = 'header',
  className,
  introClassName = `text-sm ${muted}`,
  introTestId,
}: ScreenTitleProps) {
  return (
    <Box className={className}>
      <h1 className={uppercase ? 'text-2xl font-bold uppercase' : 'text-2xl font-bold'}>{title}</h1>
      {intro !== undefined && (
        <p data-testid={introTestId} className={introClassName}>
          {intro}
        </p>
      )}
    </Box>
  );
}
