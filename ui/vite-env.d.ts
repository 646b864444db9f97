/// <reference types="vite/client" />

interface ImportMetaEnv {
  // "1" in builds made with the test seams (never in the program that users run).
  readonly VITE_CORVINA_TEST_SEAMS?: string;
}
