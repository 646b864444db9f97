// A fixed worked example of the charge; it reads no account data, and its 60/40 split is the
// published one whatever the billing settings say.
import { Calculator } from 'lucide-react';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';

const PROVIDER_COST_USD = 0.2;
const GROSS_SAVINGS_USD = 0.8;
const CUSTOMER_SHARE = 0.6;

export function BillingFormulaCard() {
  const { t } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  const guidance = PROVIDER_COST_USD + GROSS_SAVINGS_USD;
  const yours = GROSS_SAVINGS_USD * CUSTOMER_SHARE;
  const tamrik = GROSS_SAVINGS_USD - yours;
  const withCorvina = PROVIDER_COST_USD + tamrik;
  const row = 'flex justify-between gap-4';
  const amount = 'font-mono';
  return (
    <section className="rounded-lg border border-corvina-light-border p-4 dark:border-corvina-dark-border">
      <h3 className="flex items-center gap-2 font-semibold">
        <Calculator size={16} className="text-corvina-accent" />
        {t('billing.formula.title')}
      </h3>
      <p className="mt-1 text-sm text-corvina-light-muted dark:text-corvina-dark-muted">{t('billing.formula.body')}</p>
      <div className="mt-3 flex flex-col gap-1 text-sm">
        <div className={row}>
          <span>{t('billing.formula.guidancePriceLabel')}</span>
          <span className={amount}>{formatCostPrecise(guidance)}</span>
        </div>
        <div className={row}>
          <span>{t('billing.formula.costWithCorvinaLabel')}</span>
          <span className={amount}>{formatCostPrecise(withCorvina)}</span>
        </div>
        <hr className="my-1 border-corvina-light-border dark:border-corvina-dark-border" />
        <div className={row}>
          <span>{t('billing.formula.grossSavingsLabel')}</span>
          <span className={`${amount} text-corvina-success`}>{formatCostPrecise(GROSS_SAVINGS_USD)}</span>
        </div>
        <div className={`${row} pl-4 text-xs`}>
          <span>↳ {t('billing.formula.yourShareLabel')}</span>
          <span className={`${amount} text-corvina-success`}>{formatCostPrecise(yours)}</span>
        </div>
        <div className={`${row} pl-4 text-xs`}>
          <span>↳ {t('billing.formula.tamrikShareLabel')}</span>
          <span className={`${amount} text-corvina-accent`}>{formatCostPrecise(tamrik)}</span>
        </div>
        <hr className="my-1 border-corvina-light-border dark:border-corvina-dark-border" />
        <div className={`${row} font-bold`}>
          <span>{t('billing.formula.youSavedLabel')}</span>
          <span className={`${amount} text-corvina-success`}>{formatCostPrecise(yours)}</span>
        </div>
      </div>
    </section>
  );
}
