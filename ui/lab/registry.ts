// The built-in tests, each with the source listings the lab view shows: its own module and the two
// shared ones, exactly as built into the program.
import helpersSource from './helpers.ts?raw';
import typesSource from './types.ts?raw';
import * as abCostSavings from './tests/abCostSavings';
import abCostSavingsSource from './tests/abCostSavings.ts?raw';
import * as compressionSavings from './tests/compressionSavings';
import compressionSavingsSource from './tests/compressionSavings.ts?raw';
import * as crossSessionIsolation from './tests/crossSessionIsolation';
import crossSessionIsolationSource from './tests/crossSessionIsolation.ts?raw';
import * as firstTurnBilling from './tests/firstTurnBilling';
import firstTurnBillingSource from './tests/firstTurnBilling.ts?raw';
import * as memoryBoundsProof from './tests/memoryBoundsProof';
import memoryBoundsProofSource from './tests/memoryBoundsProof.ts?raw';
import * as o1TokenBounded from './tests/o1TokenBounded';
import o1TokenBoundedSource from './tests/o1TokenBounded.ts?raw';
import * as recallAccuracy from './tests/recallAccuracy';
import recallAccuracySource from './tests/recallAccuracy.ts?raw';
import type { LabTestMeta, LabTestRunner } from './types';

export interface BuiltInLabTest {
  meta: LabTestMeta;
  run: LabTestRunner;
  source: string;
  helpersSource: string;
  typesSource: string;
}

const entry = (module: { meta: LabTestMeta; run: LabTestRunner }, source: string): BuiltInLabTest => ({
  meta: module.meta,
  run: module.run,
  source,
  helpersSource,
  typesSource,
});

export const BUILT_IN_TESTS: readonly BuiltInLabTest[] = [
  entry(compressionSavings, compressionSavingsSource),
  entry(o1TokenBounded, o1TokenBoundedSource),
  entry(memoryBoundsProof, memoryBoundsProofSource),
  entry(abCostSavings, abCostSavingsSource),
  entry(firstTurnBilling, firstTurnBillingSource),
  entry(crossSessionIsolation, crossSessionIsolationSource),
  entry(recallAccuracy, recallAccuracySource),
];

export function getBuiltInTest(id: string): BuiltInLabTest | undefined {
  return BUILT_IN_TESTS.find((test) => test.meta.id === id);
}
