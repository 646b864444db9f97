// The parts of the charting library the program's charts draw with, in one place for the prefetch
// after start (chartPrefetch.ts): importing only these keeps the library's chunk the one the screens
// load, rather than the whole library.
export {
  Bar,
  BarChart,
  CartesianGrid,
  Legend,
  Line,
  LineChart,
  ReferenceLine,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from 'recharts';
