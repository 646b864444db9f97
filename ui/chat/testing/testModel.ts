// For tests and test pages only: the catalogue is not fetched there, so one usable model stands in for it.
import { useModelStore } from '../../models';

export const TEST_MODEL = {
  id: 'gpt-4o-mini',
  name: 'GPT-4o mini',
  provider: 'OpenAI',
  providerKey: 'openai',
  inputPricePer1k: 0.00015,
  outputPricePer1k: 0.0006,
  available: true,
};

export function offerTestModel(): void {
  useModelStore.setState({
    models: [TEST_MODEL],
    getDisplayableModels: () => [TEST_MODEL],
    getAvailableModels: () => [TEST_MODEL],
  });
}
