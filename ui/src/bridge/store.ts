// A JSON settings file kept by the back end, addressed by its file name.
import { invoke } from './invoke';

export class Store {
  constructor(readonly path: string) {}

  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>('plugin:store|get', { path: this.path, key });
    return exists ? value : undefined;
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke('plugin:store|set', { path: this.path, key, value });
  }

  async delete(key: string): Promise<void> {
    await invoke('plugin:store|delete', { path: this.path, key });
  }

  keys(): Promise<string[]> {
    return invoke<string[]>('plugin:store|keys', { path: this.path });
  }

  async clear(): Promise<void> {
    await invoke('plugin:store|clear', { path: this.path });
  }

  async save(): Promise<void> {
    await invoke('plugin:store|save', { path: this.path });
  }
}
