// The lab's screen. A stand-in until the lab is built; it then turns this file into a re-export.
import { ScreenPlaceholder } from './placeholder';

export function LabView() {
  return (
    <ScreenPlaceholder
      en="Corvina Lab: built-in multi-turn tests of the service's savings, memory, billing and isolation."
      nb="Corvina Lab: innebygde flertrinnstester av tjenestens besparelser, minne, fakturering og isolasjon."
    />
  );
}
