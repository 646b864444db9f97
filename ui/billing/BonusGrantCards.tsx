// The signup bonuses that still have something left, from the account status.
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { useAccountStatus } from './accountStatus';

export function BonusGrantCards() {
  const { t } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  const status = useAccountStatus();
  const grants = (status?.bonusGrants ?? []).filter((grant) => !grant.fullyConsumed && grant.remainingUsd > 0);
  if (grants.length === 0) return null;
  return (
    <div className="flex flex-col gap-3">
      {grants.map((grant, index) => {
        const credit = grant.bonusType === 'credit';
        const colour = credit
          ? 'border-corvina-success/40 bg-corvina-success/10 text-corvina-success'
          : 'border-corvina-accent/40 bg-corvina-accent/10 text-corvina-accent';
        return (
          <section key={index} data-testid="bonus-grant" className={`rounded-lg border p-4 ${colour}`}>
            <h3 className="font-semibold">{t(credit ? 'billing.bonus.creditTitle' : 'billing.bonus.apiTitle')}</h3>
            <p className="mt-1 text-sm text-corvina-light-text dark:text-corvina-dark-text">
              {t(credit ? 'billing.bonus.creditBody' : 'billing.bonus.apiBody')}
            </p>
            <p className="mt-2 font-mono text-xs">
              {t('billing.bonus.remainingLabel')}: <b>{formatCostPrecise(grant.remainingUsd)}</b>{' '}
              {t('billing.bonus.consumedOf')} {formatCostPrecise(grant.grantedUsd)}
            </p>
          </section>
        );
      })}
    </div>
  );
}
