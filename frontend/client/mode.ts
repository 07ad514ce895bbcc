// Which of the three worlds the page runs in, decided once at load: inside the
// application's window (the shell's bridge is present), as a demo in a local browser
// tab, or as the organisation's web version. Nothing here talks to a back end.

export type Mode = 'desktop' | 'demo' | 'web';

/** What the desktop window puts on the page (as `window.__VRK__`) before any script runs. */
export interface ShellBridge {
  /** Runs a back-end command; rejects with the command's Russian error text. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Delivers one named back-end event as {event, payload}; answers the function that stops it. */
  listen(event: string, handler: (message: { event: string; payload: unknown }) => void): (() => void) | Promise<() => void>;
  /** The address under which the page can show a file of the back end. */
  convertFileSrc(path: string, scheme?: string): string;
}

declare global {
  interface Window {
    __VRK__?: ShellBridge;
  }
}

const loopbackHosts = new Set(['localhost', '127.0.0.1', '[::1]']);

export function detectMode(win: { __VRK__?: ShellBridge; location: { hostname: string } } | undefined): Mode {
  if (!win) return 'demo';
  if (win.__VRK__) return 'desktop';
  return loopbackHosts.has(win.location.hostname) ? 'demo' : 'web';
}

export function detectOs(platform: string, userAgent: string): 'mac' | 'win' | 'other' {
  const probe = platform || userAgent;
  if (/Mac|iPhone|iPad/.test(probe)) return 'mac';
  if (/Win/.test(probe)) return 'win';
  return 'other';
}

export const mode: Mode = detectMode(typeof window === 'undefined' ? undefined : window);
export const isWeb = mode === 'web';
export const hasBackEnd = mode !== 'demo';

export function shellBridge(): ShellBridge {
  const bridge = typeof window === 'undefined' ? undefined : window.__VRK__;
  if (!bridge) throw new Error('нет связи с приложением');
  return bridge;
}

/** The query parameters of the page address at load (empty outside a browser). */
export function pageQuery(): URLSearchParams {
  return new URLSearchParams(typeof location === 'undefined' ? '' : location.search);
}
