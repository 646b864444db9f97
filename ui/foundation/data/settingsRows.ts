// The key/value rows of the `settings` table (not scoped by user). Secrets never go here.
import { getDb, SECRET_SETTING_KEYS } from '../db';

// The keys whose values are secrets kept in the credential vault; `saveSetting` refuses them.
export const FORBIDDEN_SETTING_KEYS = SECRET_SETTING_KEYS;

// Every name the vault keeps, the sign-in's identity token and the vault's own key included, and
// any provider key the vault may hold under the same prefix.
const VAULT_KEY_NAMES = new Set<string>([...SECRET_SETTING_KEYS, 'ID_TOKEN', 'CREDENTIAL_ENC_KEY']);

export function isSecretSettingKey(key: string): boolean {
  const upper = key.toUpperCase();
  return VAULT_KEY_NAMES.has(upper) || upper.startsWith('PROVIDER_API_KEY');
}

export async function loadSetting(key: string): Promise<string | null> {
  const db = await getDb();
  const rows = await db.select<{ value: string }>('SELECT value FROM settings WHERE key = $1', [key]);
  return rows.length > 0 ? rows[0].value : null;
}

export async function saveSetting(key: string, value: string): Promise<void> {
  if (isSecretSettingKey(key)) {
    throw new Error(
      `[persistence] Refusing to write secret '${key}' to SQLite. Use storeCredential() from src/lib/credentials instead.`,
    );
  }
  const db = await getDb();
  await db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)', [key, value]);
}
