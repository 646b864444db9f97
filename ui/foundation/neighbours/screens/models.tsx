// The models subsystem's views that the chat screen places. Stand-ins until that subsystem is built;
// it then turns this file into re-exports, keeping these names.
import { useSettingsStore } from '../../settingsStore';
import { useChatStore } from '../../../chat/chatStore';

export function ModelPicker() {
  const selected = useChatStore((s) => s.selectedModelId);
  return <span className="font-mono text-xs">{selected}</span>;
}

export function PriceMultiplierBar() {
  return null;
}

export function BalanceChip() {
  const balance = useSettingsStore((s) => s.creditBalance);
  return <span className="text-xs">{balance.toFixed(2)} USD</span>;
}
