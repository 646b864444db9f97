// The cache of the model catalogue, shared by every user of the installation.
import { getDb } from '../db';
import type { Row } from './rows';

export interface CachedModel {
  id: string;
  name: string;
  provider: string;
  providerKey: string;
  inputPricePer1k: number;
  outputPricePer1k: number;
  available: boolean;
}

export async function loadModels(): Promise<Row[]> {
  const db = await getDb();
  return db.select<Row>('SELECT * FROM models ORDER BY provider, name');
}

export async function saveModels(models: CachedModel[]): Promise<void> {
  const db = await getDb();
  const stamp = new Date().toISOString();
  for (const model of models) {
    await db.execute(
      'INSERT OR REPLACE INTO models (id, name, provider, provider_key, input_price_per_1k, output_price_per_1k, available, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)',
      [
        model.id,
        model.name,
        model.provider,
        model.providerKey,
        model.inputPricePer1k,
        model.outputPricePer1k,
        model.available ? 1 : 0,
        stamp,
      ],
    );
  }
}

export async function getModelsLastUpdated(): Promise<string | null> {
  const db = await getDb();
  const rows = await db.select<{ updated_at: string | null }>('SELECT MAX(updated_at) as updated_at FROM models');
  return rows[0]?.updated_at ?? null;
}
