// What a screen of a subsystem still being built shows in its place: what the screen will hold, in
// the interface language. Its owner replaces the screen; this file then has no users.
import { useTranslation } from '../../i18n';

export function ScreenPlaceholder({ en, nb }: { en: string; nb: string }) {
  const { language } = useTranslation();
  return (
    <div className="flex h-full items-center justify-center p-8">
      <p className="max-w-xl text-center text-sm text-corvina-light-muted dark:text-corvina-dark-muted">
        {language === 'nb' ? nb : en}
      </p>
    </div>
  );
}
