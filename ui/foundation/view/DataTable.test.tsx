import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { DataTable } from './DataTable';

afterEach(cleanup);

const rows = [
  { id: 'a', n: 1 },
  { id: 'b', n: 2 },
];

it('draws one header row and one row per item, each with the screen’s own classes', () => {
  const { container } = render(
    <DataTable
      className="w-full"
      testId="t"
      headClassName="muted"
      headRowClassName="border-b"
      columns={[
        { header: 'Name', className: 'text-left' },
        { header: '#', className: 'text-right' },
      ]}
      rows={rows}
      rowKey={(row) => row.id}
      rowClassName="row"
      cells={(row) => (
        <>
          <td>{row.id}</td>
          <td>{row.n}</td>
        </>
      )}
    />,
  );
  expect(container.innerHTML).toBe(
    '<table class="w-full" data-testid="t"><thead class="muted"><tr class="border-b">' +
      '<th class="text-left">Name</th><th class="text-right">#</th></tr></thead><tbody>' +
      '<tr class="row"><td>a</td><td>1</td></tr><tr class="row"><td>b</td><td>2</td></tr></tbody></table>',
  );
});

it('leaves out the classes a screen does not give', () => {
  const { container } = render(
    <DataTable
      className="w-full"
      columns={[{ header: 'Name', className: 'text-left' }]}
      rows={[]}
      rowKey={(_, i) => i}
      cells={() => null}
    />,
  );
  expect(container.innerHTML).toBe(
    '<table class="w-full"><thead><tr><th class="text-left">Name</th></tr></thead><tbody></tbody></table>',
  );
});
