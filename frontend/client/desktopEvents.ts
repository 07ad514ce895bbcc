// Back-end events inside the application window, through the shell's event bridge.
// Kept in its own chunk: the web version and the demo never load it.

import { shellBridge } from './mode';

export async function listenDesktop(name: string, handler: (payload: unknown) => void): Promise<() => void> {
  return shellBridge().listen(name, (message) => handler(message?.payload ?? null));
}
