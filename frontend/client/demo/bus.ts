// The demo's stand-in for back-end events: handlers by event name, raised by the demo
// mocks (and by hand or by tests through `window.__vrkEmit`). Demo mode only.

type Handler = (payload: unknown) => void;
const handlers = new Map<string, Set<Handler>>();

export const localBus = {
  on(name: string, handler: Handler): () => void {
    let set = handlers.get(name);
    if (!set) handlers.set(name, (set = new Set()));
    set.add(handler);
    return () => {
      set.delete(handler);
    };
  },
  emit(name: string, payload: unknown = null): void {
    for (const h of [...(handlers.get(name) ?? [])]) h(payload);
  },
};

declare global {
  interface Window {
    __vrkEmit?: (name: string, payload?: unknown) => void;
  }
}

export function exposeDemoEmit(): void {
  window.__vrkEmit = (name, payload) => localBus.emit(name, payload ?? null);
}
