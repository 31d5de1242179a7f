// SQL on the application database, run by the back end with bound values ($1, $2, ...).
import { invoke } from './invoke';

export interface QueryResult {
  rowsAffected: number;
  lastInsertId: number;
}

export class Database {
  private constructor(readonly path: string) {}

  // `path` is "sqlite:" followed by the database file the back end reports.
  static async load(path: string): Promise<Database> {
    const db = await invoke<string>('plugin:sql|load', { db: path });
    return new Database(db);
  }

  async execute(query: string, values: unknown[] = []): Promise<QueryResult> {
    const [rowsAffected, lastInsertId] = await invoke<[number, number]>('plugin:sql|execute', {
      db: this.path,
      query,
      values,
    });
    return { rowsAffected, lastInsertId };
  }

  select<T>(query: string, values: unknown[] = []): Promise<T[]> {
    return invoke<T[]>('plugin:sql|select', { db: this.path, query, values });
  }

  async close(): Promise<void> {
    await invoke<null>('plugin:sql|close', { db: this.path });
  }
}
