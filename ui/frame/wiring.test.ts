// The wiring of one window: what the foundation's ports reach once the frame has installed them.
const calls = vi.hoisted(() => [] as string[]);
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => 'tok-from-account',
}));
vi.mock('../models', async (original) => ({
  ...(await original<object>()),
  invalidateAllowedModels: () => calls.push('invalidateAllowedModels'),
  invalidateAllowedModelsRich: () => calls.push('invalidateAllowedModelsRich'),
  useModelStore: {
    getState: () => ({
      loadAllowedModels: async () => void calls.push('loadAllowedModels'),
      loadModels: async () => void calls.push('loadModels'),
    }),
  },
}));

it('hands the foundation the account token and reloads the models in order after a change of API mode', async () => {
  const ports = await import('../foundation/ports');
  expect(await ports.getAccessToken()).toBeNull();
  (await import('./wiring')).installPorts();
  expect(await ports.getAccessToken()).toBe('tok-from-account');
  await ports.reloadModels();
  expect(calls).toEqual(['invalidateAllowedModels', 'invalidateAllowedModelsRich', 'loadAllowedModels', 'loadModels']);
});
