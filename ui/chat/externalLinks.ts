// Opens a web address in the system browser. Only http and https addresses leave the program, and
// never inside the web view.
import { invoke } from '../host';
import { isWebAddress } from './messageFigures';

export async function openWebAddress(url: string): Promise<boolean> {
  if (!isWebAddress(url)) return false;
  await invoke('open_external_url', { url });
  return true;
}
