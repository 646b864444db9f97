// The account subsystem's screens, dialog, banner and notice, as the frame and other screens show them.
export { GetStartedView } from '../../../account/GetStartedView';
export { HonestSplitExplainer } from '../../../account/HonestSplitExplainer';
export { OnboardingView } from '../../../account/OnboardingView';
export { Profile } from '../../../account/Profile';
export { ProfileAdminTools } from '../../../account/ProfileAdminTools';
export { LogoutConfirmDialog, SessionWarningBanner, WelcomeBackToast } from '../../../account/SessionViews';
