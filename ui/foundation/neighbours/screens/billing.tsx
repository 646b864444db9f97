// The billing subsystem's screens, dialog and banners. Stand-ins until it is built; it then turns this
// file into re-exports, keeping these names.
import { useSettingsStore } from '../../settingsStore';
import { ScreenPlaceholder } from './placeholder';

export function CreditBalanceView() {
  return (
    <ScreenPlaceholder
      en="Credit Balance: your balance and its history, buying credits, automatic top-up and refunds."
      nb="Kredittbalanse: saldoen og historikken, kjøp av kreditter, automatisk påfylling og refusjoner."
    />
  );
}

export function BuyCreditsModal() {
  const close = () => useSettingsStore.getState().setShowBuyCreditsModal(false);
  return (
    <div
      role="dialog"
      aria-modal="true"
      className="fixed inset-0 z-40 flex items-center justify-center bg-black/50"
      onClick={close}
    >
      <div className="rounded-lg bg-corvina-light-bg p-4 dark:bg-corvina-dark-surface">
        <ScreenPlaceholder
          en="Buy credits: the amounts and the payment page."
          nb="Kjøp kreditter: beløpene og betalingssiden."
        />
      </div>
    </div>
  );
}

export function RateLimitBanner() {
  return null;
}

export function AccountStatusBanner() {
  return null;
}
