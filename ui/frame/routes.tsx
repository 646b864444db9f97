// The route table: which screen each path shows, the guards that send a user who is not signed in or
// not yet welcomed on, and the frame around the signed-in screens. Every screen of another subsystem
// is its own chunk, loaded on first use; the window's first screen is fetched during the splash.
import { Suspense, use, useLayoutEffect, type ComponentType, type ReactNode } from 'react';
import { matchPath, Navigate, Route, Routes } from 'react-router';
import { setCustomerType } from '../billing';
import { useSettingsStore } from '../foundation/settingsStore';
import { MainLayout } from './layout/MainLayout';
import { UpdateBanner } from './updates/UpdateBanner';

type Preloadable = { preload: () => Promise<unknown> };
type Screen = ComponentType & Preloadable;

// The window's first screen on show: the first frame worth marking as the start-up's end is the one
// that draws it, not the first frame after the splash (whose screen may still be on its way).
let firstScreenShown = false;
const firstScreenWaiters = new Set<() => void>();

// Calls `then` once a screen of the route table has been put on the page (at once if one has been).
// Gives the function that cancels the call.
export function onFirstScreen(then: () => void): () => void {
  if (firstScreenShown) {
    then();
    return () => {};
  }
  firstScreenWaiters.add(then);
  return () => firstScreenWaiters.delete(then);
}

function useFirstScreenShown(): void {
  useLayoutEffect(() => {
    if (firstScreenShown) return;
    firstScreenShown = true;
    for (const then of firstScreenWaiters) then();
    firstScreenWaiters.clear();
  }, []);
}

// A screen in a chunk of its own. It suspends only while that chunk is on its way; once loaded it
// renders at once. (React's own `lazy` suspends on every first showing, and React holds back the
// reveal of a boundary that showed its fallback until 300 ms after that fallback appeared.)
export function lazyScreen<M, K extends keyof M>(load: () => Promise<M>, name: K): M[K] & Preloadable {
  let loaded: ComponentType<object> | null = null;
  let pending: Promise<unknown> | null = null;
  const preload = () =>
    (pending ??= load().then((module) => {
      loaded = module[name] as ComponentType<object>;
    }));
  function LazyScreen(props: object) {
    // The hook comes before the suspension: React replays a render that `use` suspended once the chunk
    // is in, and that replay (which skips `use`, the screen being loaded) must meet the same hooks.
    useFirstScreenShown();
    if (!loaded) use(preload());
    const Shown = loaded!;
    return <Shown {...props} />;
  }
  return Object.assign(LazyScreen, { preload }) as M[K] & Preloadable;
}

const chat = () => import('../chat/screens');
const models = () => import('../models/screens');
const account = () => import('../account/screens');
const billing = () => import('../billing/screens');
const insight = () => import('../insight/screens');
const lab = () => import('../lab/screens');

const ChatView = lazyScreen(chat, 'ChatView');
const KnowledgeView = lazyScreen(chat, 'KnowledgeView');
// The quick chat's window draws this one view, so it loads only its own chunk, not the chat screen's.
const QuickChat = lazyScreen(() => import('../chat/QuickChat'), 'QuickChat');
const SettingsView = lazyScreen(() => import('./settings/SettingsView'), 'SettingsView');
const ProvidersView = lazyScreen(models, 'ProvidersView');
const ProviderDetailView = lazyScreen(models, 'ProviderDetailView');
const MyApiKeysView = lazyScreen(models, 'MyApiKeysView');
const OnboardingView = lazyScreen(account, 'OnboardingView');
const GetStartedView = lazyScreen(account, 'GetStartedView');
const Profile = lazyScreen(() => import('./profile/Profile'), 'Profile');
const CreditBalanceView = lazyScreen(billing, 'CreditBalanceView');
const DashboardView = lazyScreen(insight, 'DashboardView');
const AnalyticsView = lazyScreen(insight, 'AnalyticsView');
const GreenAiView = lazyScreen(insight, 'GreenAiView');
const ReportsHub = lazyScreen(insight, 'ReportsHub');
const ClimateReport = lazyScreen(insight, 'ClimateReport');
const TotalReport = lazyScreen(insight, 'TotalReport');
const ModelsReport = lazyScreen(insight, 'ModelsReport');
const KestrelReport = lazyScreen(insight, 'KestrelReport');
const ComplianceReport = lazyScreen(insight, 'ComplianceReport');
const LogsHub = lazyScreen(insight, 'LogsHub');
const RequestLog = lazyScreen(insight, 'RequestLog');
const AuditLog = lazyScreen(insight, 'AuditLog');
const RecallLog = lazyScreen(insight, 'RecallLog');
const LabView = lazyScreen(lab, 'LabView');
const HelpView = lazyScreen(() => import('./help/HelpView'), 'HelpView');
const DemoMessagesView = lazyScreen(() => import('./demo/DemoMessagesView'), 'DemoMessagesView');

function Loaded({ children }: { children: ReactNode }) {
  return <Suspense fallback={null}>{children}</Suspense>;
}

function useSignInFlags() {
  const signedIn = useSettingsStore((s) => s.isConnectedToTamrik);
  const welcomed = useSettingsStore((s) => s.welcomeCompleted);
  return { signedIn, welcomed };
}

function OnboardingRoute() {
  const { signedIn, welcomed } = useSignInFlags();
  if (signedIn) return <Navigate to={welcomed ? '/chat' : '/welcome'} replace />;
  return (
    <Loaded>
      <OnboardingView banner={<UpdateBanner />} />
    </Loaded>
  );
}

function WelcomeRoute() {
  const { signedIn, welcomed } = useSignInFlags();
  if (!signedIn) return <Navigate to="/onboarding" replace />;
  if (welcomed) return <Navigate to="/chat" replace />;
  return (
    <Loaded>
      <GetStartedView setCustomerType={setCustomerType} />
    </Loaded>
  );
}

function FrameRoute() {
  const { signedIn, welcomed } = useSignInFlags();
  if (!signedIn) return <Navigate to="/onboarding" replace />;
  if (!welcomed) return <Navigate to="/welcome" replace />;
  return <MainLayout />;
}

const FRAMED: [string, Screen][] = [
  ['/chat', ChatView],
  ['/dashboard', DashboardView],
  ['/lab', LabView],
  ['/analytics', AnalyticsView],
  ['/settings', SettingsView],
  ['/settings/providers', ProvidersView],
  ['/settings/providers/:slug', ProviderDetailView],
  ['/my-api-keys', MyApiKeysView],
  ['/profile', Profile],
  ['/credit-balance', CreditBalanceView],
  ['/green-ai', GreenAiView],
  ['/knowledge', KnowledgeView],
  ['/reports', ReportsHub],
  ['/reports/klima', ClimateReport],
  ['/reports/total', TotalReport],
  ['/reports/models', ModelsReport],
  ['/reports/kestrel', KestrelReport],
  ['/reports/compliance', ComplianceReport],
  ['/logs', LogsHub],
  ['/logs/requests', RequestLog],
  ['/logs/audit', AuditLog],
  ['/logs/recall', RecallLog],
  ['/help', HelpView],
  ['/help/demo', DemoMessagesView],
];

// The screens outside the frame, each with its own guard below.
const OWN: [string, Preloadable][] = [
  ['/quickchat', QuickChat],
  ['/onboarding', OnboardingView],
  ['/welcome', GetStartedView],
];

// The screen a path of the route table shows, if it names one.
const screenAt = (pathname: string): Preloadable | undefined =>
  [...OWN, ...(FRAMED as [string, Preloadable][])].find(([path]) => matchPath(path, pathname))?.[1];

// Starts fetching the chunk of the screen the window opens on, so it is there when the start-up
// sequence lets the routes appear. The main window opens on its start page, which leads a returning
// user to the chat and anyone else to the sign-in.
export function preloadFirstScreen(pathname: string): void {
  const screen = screenAt(pathname) ?? (useSettingsStore.getState().welcomeCompleted ? ChatView : OnboardingView);
  void screen.preload().catch(() => {});
}

// Where the window's start path leads once the routes appear, when it names no screen: on to the chat
// (the catch-all row below), the guards applying there as anywhere in the frame. Taken while the splash
// shows, so the frame that first shows the routes draws the screen itself rather than a redirect
// whose screen follows a render and a frame later.
export function startPathRedirect(pathname: string): string | null {
  return screenAt(pathname) || matchPath('/savings', pathname) ? null : '/chat';
}

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/onboarding" element={<OnboardingRoute />} />
      <Route path="/welcome" element={<WelcomeRoute />} />
      <Route
        path="/quickchat"
        element={
          <Loaded>
            <QuickChat />
          </Loaded>
        }
      />
      <Route element={<FrameRoute />}>
        {FRAMED.map(([path, Screen]) => (
          <Route key={path} path={path} element={<Screen />} />
        ))}
        <Route path="/savings" element={<Navigate to="/dashboard" replace />} />
        <Route path="*" element={<Navigate to="/chat" replace />} />
      </Route>
    </Routes>
  );
}
