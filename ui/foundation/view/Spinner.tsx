// The turning circle in the accent colour shown while a screen or a part of it loads. The box around
// it keeps each screen's own classes; `text` stands beside the circle; `announce` marks the box as a
// busy status for assistive technology.
import { LoaderCircle } from 'lucide-react';
import type { ReactNode } from 'react';

export interface SpinnerProps {
  className: string;
  size?: number;
  text?: ReactNode;
  announce?: boolean;
}

export function Spinner({ className, size = 20, text, announce = true }: SpinnerProps) {
  const status = announce ? ({ role: 'status', 'aria-busy': true } as const) : {};
  return (
    <div className={className} {...status}>
      <LoaderCircle size={size} className="animate-spin text-corvina-accent" />
      {text}
    </div>
  );
}
