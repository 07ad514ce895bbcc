// The back end's events as the tests that mount views see them: a view's subscription is
// kept here and the test raises the event itself. Use:
// vi.mock('../../client/events', async (original) => (await import('./standInEvents')).withStandInEvents(await original())).

type Handler = (payload: unknown) => void;

export const listeners = new Map<string, Set<Handler>>();

/** The real events module with its subscriptions answered here. */
export function withStandInEvents<T extends object>(real: T): T {
  return {
    ...real,
    on: new Proxy({}, {
      get: (_t, name: string) => async (handler: Handler) => {
        const set = listeners.get(name) ?? new Set();
        listeners.set(name, set);
        set.add(handler);
        return () => set.delete(handler);
      },
    }),
  };
}

/** Raises an event to every view that listens to it. */
export const raise = (name: string, payload: unknown): void => { for (const h of listeners.get(name) ?? []) h(payload); };
