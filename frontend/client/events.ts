// Back-end events as the page receives them in all three modes, the named helpers the
// views subscribe with, and the small timing rules the reactions share (the letter
// list's one-second reload throttle). What each view does with an event is the view's.

import { mode } from './mode';
import { webSubscribe } from './web/transport';
import { localBus } from './demo/bus';

export type EventHandler = (payload: unknown) => void;

/** The events the page listens to; every other event name is ignored. */
export const listenedEvents = [
  'mail-updated', 'sync-progress', 'accounts-updated', 'proposals-updated', 'contacts-updated',
  'objects-synced', 'reminder', 'move-failed', 'model-alert', 'semantic-progress', 'menu', 'mailto',
  'event-cancel', 'rsvp-sent', 'org-status', 'proposals-progress', 'models-changed', 'meeting-reminder',
  'task-reminder', 'voice-progress', 'agent-step', 'ask-event', 'ask-files', 'app-update',
  'app-update-found', 'tg-status', 'tg-chats', 'tg-message', 'tg-read', 'tg-seen', 'tg-typing',
  'tg-deleted', 'tg-links', 'tg-notice', 'tg-progress', 'tg-upload', 'chat-updated', 'chat-status',
  'chat-typing', 'chat-upload', 'chat-call', 'chat-call-cancel', 'chat-message',
] as const;
export type EventName = (typeof listenedEvents)[number];

export async function subscribe(name: string, handler: EventHandler): Promise<() => void> {
  if (mode === 'desktop') {
    const { listenDesktop } = await import('./desktopEvents');
    return listenDesktop(name, handler);
  }
  if (mode === 'web') return webSubscribe(name, handler);
  return localBus.on(name, handler);
}

const camel = (name: string) => 'on' + name.replace(/(^|-)(\w)/g, (_m, _d, c: string) => c.toUpperCase());

/** `on.MailUpdated(handler)`, `on.TgChats(handler)`, … one per listened event. */
export const on = Object.fromEntries(
  listenedEvents.map((n) => [camel(n).slice(2), (h: EventHandler) => subscribe(n, h)]),
) as Record<string, (h: EventHandler) => Promise<() => void>>;

/** Shortest pause before a reload, so a burst that starts right after a reload still folds. */
const minReloadPauseMs = 80;
const reloadSpacingMs = 1000;

/**
 * Runs `reload` at most once a second: a request waits max(80 ms, 1 s − time since the
 * previous reload); requests arriving meanwhile join that one reload.
 */
export function reloadThrottle(reload: () => void, now: () => number = () => Date.now()): () => void {
  // The list loads when its view is made, so that first load counts as the previous reload.
  let last = now();
  let pending = false;
  return () => {
    if (pending) return;
    pending = true;
    const wait = Math.max(minReloadPauseMs, reloadSpacingMs - (now() - last));
    setTimeout(() => {
      pending = false;
      last = now();
      reload();
    }, wait);
  };
}

/** Runs `action` once, `delayMs` after the last of a burst of calls. */
export function trailingDelay(action: () => void, delayMs: number): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      action();
    }, delayMs);
  };
}

export function typingLine(names: readonly string[]): string {
  const first = (n: string) => n.trim().split(/\s+/)[0] ?? '';
  if (names.length === 0) return '';
  if (names.length === 1) return first(names[0]) + ' печатает…';
  if (names.length === 2) return first(names[0]) + ' и ' + first(names[1]) + ' печатают…';
  return first(names[0]) + ' и ещё ' + (names.length - 1) + ' печатают…';
}

/** The rail's note on the local search model and its index. */
export function semanticNote(p: unknown): string {
  const s = (p ?? {}) as { phase?: unknown; done?: unknown; total?: unknown };
  const done = Number(s.done) || 0;
  const total = Number(s.total) || 0;
  const mb = (bytes: number) => Math.round(bytes / 1_048_576);
  if (s.phase === 'download') return 'Скачиваю модель поиска: ' + mb(done) + ' МБ' + (total ? ' из ' + mb(total) + ' МБ' : '');
  if (s.phase === 'index') return done < total ? 'Индекс по смыслу: ' + done + ' из ' + total : '';
  if (s.phase === 'ready') return 'Модель поиска готова, индексирую почту…';
  return '';
}
