// The account subsystem's savings-split explainer on its own, for screens that the account's own
// screens show in turn (the credit balance page), so no import loop runs through the screen files.
export { HonestSplitExplainer } from '../../../account/HonestSplitExplainer';
