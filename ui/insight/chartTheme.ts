// The chart colours of the two themes.
export interface ChartTheme {
  grid: string;
  axis: string;
  tooltipBackground: string;
  tooltipText: string;
}

export function chartTheme(theme: string): ChartTheme {
  return theme === 'light'
    ? { grid: '#d0d7de', axis: '#656d76', tooltipBackground: 'white', tooltipText: '#1f2328' }
    : { grid: '#21262d', axis: '#7d8590', tooltipBackground: '#161b22', tooltipText: '#e6edf3' };
}

export const SERIES = { primary: '#00b4d8', savings: '#3fb950', baseline: '#f85149', further: '#d29922' } as const;

export function tooltipStyle(colours: ChartTheme) {
  return {
    contentStyle: {
      background: colours.tooltipBackground,
      border: `1px solid ${colours.grid}`,
      borderRadius: 6,
      fontSize: 11,
      color: colours.tooltipText,
    },
    itemStyle: { color: colours.tooltipText },
    labelStyle: { color: colours.tooltipText },
  };
}
