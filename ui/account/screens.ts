// The account subsystem's screens, dialog, banner and notice, as the frame and other screens show them.
export { GetStartedView } from './GetStartedView';
export { HonestSplitExplainer } from './HonestSplitExplainer';
export { OnboardingView } from './OnboardingView';
export { LogoutConfirmDialog, SessionWarningBanner, WelcomeBackToast } from './SessionViews';
