// A table of rows under one header row. The classes of the table, its head, its header cells and its
// rows are each screen's own; `cells` draws one row's cells.
import type { Key, ReactNode } from 'react';

export interface DataColumn {
  header: ReactNode;
  className: string;
}

export interface DataTableProps<T> {
  className: string;
  testId?: string;
  headClassName?: string;
  headRowClassName?: string;
  columns: readonly DataColumn[];
  rows: readonly T[];
  rowKey: (row: T, index: number) => Key;
  rowClassName?: string;
  cells: (row: T) => ReactNode;
}

export function DataTable<T>(props: DataTableProps<T>) {
  return (
    <table className={props.className} data-testid={props.testId}>
      <thead className={props.headClassName}>
        <tr className={props.headRowClassName}>
          {props.columns.map((column, i) => (
            <th key={i} className={column.className}>
              {column.header}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {props.rows.map((row, i) => (
          <tr key={props.rowKey(row, i)} className={props.rowClassName}>
            {props.cells(row)}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
