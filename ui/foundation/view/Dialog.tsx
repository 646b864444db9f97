// A dialog over the screen: a backdrop that closes it on a click, and the panel, which keeps clicks to
// itself. The backdrop's and the panel's classes are each caller's own.
import type { ReactNode } from 'react';

export interface DialogProps {
  backdropClassName: string;
  className: string;
  onClose: () => void;
  labelledBy?: string;
  label?: string;
  modal?: boolean;
  children: ReactNode;
}

export function Dialog(props: DialogProps) {
  return (
    <div className={props.backdropClassName} onClick={props.onClose}>
      <div
        role="dialog"
        aria-modal={props.modal ? 'true' : undefined}
        aria-labelledby={props.labelledBy}
        aria-label={props.label}
        className={props.className}
        onClick={(event) => event.stopPropagation()}
      >
        {props.children}
      </div>
    </div>
  );
}
