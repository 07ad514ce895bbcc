// The view recall cache: what a view had loaded, kept in memory so that coming back to
// it shows the last list at once while the fresh one loads. Lost on reload by design.

const kept = new Map<string, unknown>();

export function recall<T>(key: string, fallback: T): T {
  return kept.has(key) ? (kept.get(key) as T) : fallback;
}

export function remember(key: string, value: unknown): void {
  kept.set(key, value);
}
