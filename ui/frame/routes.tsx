// The route table: which screen each path shows, the guards that send a user who is not signed in or
// not yet welcomed on, and the frame around the signed-in screens. Every screen of another subsystem
// is its own chunk, loaded on first use.
import { lazy, Suspense, type ComponentType, type ReactNode } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import { setCustomerType } from '../billing';
import { useSettingsStore } from '../foundation/settingsStore';
import { MainLayout } from './layout/MainLayout';
import { UpdateBanner } from './updates/UpdateBanner';

function lazyScreen<M, K extends keyof M>(load: () => Promise<M>, name: K) {
  return lazy(async () => ({ default: (await load())[name] as ComponentType }));
}

const chat = () => import('../chat/screens');
const models = () => import('../models/screens');
const account = () => import('../account/screens');
const billing = () => import('../billing/screens');
const insight = () => import('../insight/screens');
const lab = () => import('../lab/screens');

const ChatView = lazyScreen(chat, 'ChatView');
const KnowledgeView = lazyScreen(chat, 'KnowledgeView');
const QuickChat = lazyScreen(chat, 'QuickChat');
const SettingsView = lazyScreen(() => import('./settings/SettingsView'), 'SettingsView');
const ProvidersView = lazyScreen(models, 'ProvidersView');
const ProviderDetailView = lazyScreen(models, 'ProviderDetailView');
const MyApiKeysView = lazyScreen(models, 'MyApiKeysView');
const OnboardingView = lazy(async () => ({ default: (await account()).OnboardingView }));
const GetStartedView = lazy(async () => ({ default: (await account()).GetStartedView }));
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

const FRAMED: [string, ComponentType][] = [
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
