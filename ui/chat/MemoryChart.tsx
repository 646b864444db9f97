// The KESTREL memory strip: one point per proxy answer and the mean as a dashed line. Its own chunk,
// so the charting library loads only once a chart is due.
import { Line, LineChart, ReferenceLine, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { useTranslation } from '../foundation/i18n';
import type { MemoryPoint } from '../foundation/chatStore';

export default function MemoryChartBody({ points, mean }: { points: MemoryPoint[]; mean: number }) {
  const { t } = useTranslation();
  return (
    <div
      className="h-20 border-t border-corvina-light-border px-4 py-1 dark:border-corvina-dark-border"
      data-testid="memory-chart"
    >
      <div className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">{t('chat.memoryGraphLabel')}</div>
      <ResponsiveContainer width="100%" height={56}>
        <LineChart data={points}>
          <XAxis dataKey="turn" hide />
          <YAxis hide domain={['auto', 'auto']} />
          <Tooltip formatter={(value) => [`${String(value)} bytes`, 'Memory']} />
          <ReferenceLine y={mean} stroke="#00b4d8" strokeDasharray="4 4" />
          <Line type="monotone" dataKey="memory" stroke="#00b4d8" dot={false} isAnimationActive={false} />
        </LineChart>
      </ResponsiveContainer>
    </div>
  );
}
