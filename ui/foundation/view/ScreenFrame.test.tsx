import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ScreenFrame, ScreenTitle } from './ScreenFrame';

afterEach(cleanup);

describe('ScreenFrame', () => {
  it('keeps the screen’s width, gap and test id on the centred column', () => {
    const { container } = render(
      <ScreenFrame width="max-w-5xl" gap="gap-5" testId="page">
        <span>body</span>
      </ScreenFrame>,
    );
    const column = container.firstElementChild!;
    expect(column.outerHTML).toBe(
      '<div class="mx-auto flex max-w-5xl flex-col gap-5 p-6" data-testid="page"><span>body</span></div>',
    );
  });

  it.each([
    [
      'a header with the default intro',
      <ScreenTitle title="Logs" intro="All of them" uppercase />,
      '<header><h1 class="text-2xl font-bold uppercase">Logs</h1><p class="text-sm text-corvina-light-muted dark:text-corvina-dark-muted">All of them</p></header>',
    ],
    [
      'a box of its own classes, the intro’s classes and test id',
      <ScreenTitle
        as="div"
        className="min-w-0 flex-1"
        title="Models"
        intro="Per model"
        introClassName="max-w-3xl"
        introTestId="sub"
      />,
      '<div class="min-w-0 flex-1"><h1 class="text-2xl font-bold">Models</h1><p data-testid="sub" class="max-w-3xl">Per model</p></div>',
    ],
    ['no intro', <ScreenTitle as="div" title="Bare" />, '<div><h1 class="text-2xl font-bold">Bare</h1></div>'],
  ])('draws the title: %s', (_, element, html) => {
    const { container } = render(element);
    expect(container.innerHTML).toBe(html);
  });
});
