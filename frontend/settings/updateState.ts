// The update machine of the desktop application, shared by the update card over the
// main window and the button at the foot of the settings: quiet checks on a schedule,
// a manual check, the background download, the restart, the postponed version and the
// "updated" record read at the next start. The back end checks, downloads and installs;
// this module keeps what the page shows. Timers, storage and the focus come in as
// dependencies so the machine runs the same in tests.

import { get, writable } from 'svelte/store';
import { errorText } from '../client/commandError';

export type Phase = 'idle' | 'checking' | 'none' | 'available' | 'download' | 'install' | 'ready' | 'error';
export interface UpdateInfo { version: string; current: string; notes: string; date: number | null }
export interface UpdateState {
  phase: Phase;
  info: UpdateInfo | null;
  got: number;
  total: number;
  err: string;
  /** The error came from downloading or installing, not from checking. */
  installErr: boolean;
  /** The version the user postponed. */
  later: string;
  manual: boolean;
  snoozed: boolean;
  /** An update installed before this start, shown once. */
  updated: { version: string; notes: string } | null;
}

export interface UpdateDeps {
  call(command: string, args?: Record<string, unknown>): Promise<unknown>;
  subscribe(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  runningVersion(): Promise<string>;
  hasFocus(): boolean;
  read(key: string): string | null;
  write(key: string, value: string): void;
  remove(key: string): void;
  now(): number;
}

export const laterKey = 'vrk-update-later';
export const pendingKey = 'vrk-update-pending';
const firstCheckMs = 20_000;
const checkEveryMs = 30 * 60_000;
const focusCheckAfterMs = 10 * 60_000;

/** Whether version `a` is later than `b`, number by number. */
export function versionNewer(a: string, b: string): boolean {
  const pa = a.split('.').map((n) => parseInt(n, 10) || 0);
  const pb = b.split('.').map((n) => parseInt(n, 10) || 0);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d > 0;
  }
  return false;
}

/** Bytes as megabytes: one decimal below 100 MB, none from 100 MB. */
export function megabytes(bytes: number): string {
  const mb = bytes / 1_048_576;
  return mb < 100 ? mb.toFixed(1) : String(Math.round(mb));
}

/** The line under the progress bar. */
export function progressLine(s: Pick<UpdateState, 'got' | 'total'>): string {
  const amount = s.got === 0 ? 'Подключаюсь к серверу…'
    : s.total > 0 ? `${megabytes(s.got)} из ${megabytes(s.total)} МБ` : `${megabytes(s.got)} МБ`;
  return amount + ' · работать можно дальше';
}

/** The release notes as the "updated" dialog lists them. */
export function releaseLines(notes: string): string[] {
  const lines = notes.split(/\r?\n/).map((l) => l.trim().replace(/^[-•]\s*/, '').replace(/\.$/, '').trim())
    .filter((l) => l !== '');
  if (lines.length === 1 && lines[0].length > 160) return ['Исправления и улучшения'];
  return lines.slice(0, 8);
}

export function cardShown(s: UpdateState): boolean {
  if (s.phase === 'available') return s.info !== null && (s.manual || s.info.version !== s.later);
  if (s.phase === 'download' || s.phase === 'install') return true;
  if (s.phase === 'ready') return !s.snoozed;
  return s.phase === 'error' && s.installErr;
}

export function rowLabel(s: UpdateState): string {
  switch (s.phase) {
    case 'checking': return 'Проверяю…';
    case 'none': return 'Установлена последняя версия';
    case 'available': return `Доступна ${s.info?.version ?? ''} — обновить`;
    case 'download': case 'install': return 'Обновляется…';
    case 'ready': return 'Готово — перезапустить';
    default: return 'Проверить обновления';
  }
}

function asInfo(v: unknown): UpdateInfo | null {
  const o = v as Partial<UpdateInfo> | null;
  if (!o || typeof o !== 'object' || typeof o.version !== 'string') return null;
  return { version: o.version, current: String(o.current ?? ''), notes: String(o.notes ?? ''),
    date: typeof o.date === 'number' ? o.date : null };
}

export function createUpdater(deps: UpdateDeps) {
  const store = writable<UpdateState>({ phase: 'idle', info: null, got: 0, total: 0, err: '', installErr: false,
    later: deps.read(laterKey) ?? '', manual: false, snoozed: false, updated: null });
  const state = () => get(store);
  const patch = (p: Partial<UpdateState>) => store.update((s) => ({ ...s, ...p }));
  const notified = new Set<string>();
  let listening = false;
  let lastCheck = 0;

  function writePending() {
    const info = state().info;
    if (info) deps.write(pendingKey, JSON.stringify({ version: info.version, notes: info.notes }));
  }

  function notify(info: UpdateInfo) {
    if (info.version === state().later || notified.has(info.version) || deps.hasFocus()) return;
    notified.add(info.version);
    deps.call('app_update_notice', { version: info.version }).catch(() => {});
  }

  async function listen() {
    if (listening) return;
    listening = true;
    await deps.subscribe('app-update', (payload) => {
      const p = (payload ?? {}) as { phase?: string; got?: number; total?: number; error?: string };
      if (p.phase === 'download' || p.phase === 'install') {
        patch({ phase: p.phase, got: Number(p.got) || 0, total: Number(p.total) || 0 });
      } else if (p.phase === 'ready') {
        writePending();
      } else if (p.phase === 'error') {
        patch({ phase: 'error', err: String(p.error ?? ''), installErr: true });
      }
    });
    await deps.subscribe('app-update-found', (payload) => {
      const info = asInfo(payload);
      if (info) patch({ info });
    });
  }

  async function checkUpdate(manual: boolean) {
    const s = state();
    if (['checking', 'download', 'install', 'ready'].includes(s.phase)) return;
    lastCheck = deps.now();
    await listen();
    if (!manual && s.phase === 'available' && s.info) {
      // A quiet look whether the offer still stands; the card does not flicker.
      try {
        const info = asInfo(await deps.call('app_update_check'));
        if (state().phase !== 'available') return;
        if (!info) patch({ phase: 'none', info: null });
        else if (info.version !== state().info?.version) {
          patch({ info });
          notify(info);
        }
      } catch {
        // A failed quiet look changes nothing.
      }
      return;
    }
    patch({ phase: 'checking', err: '', installErr: false, manual });
    try {
      const info = asInfo(await deps.call('app_update_check'));
      patch({ info, phase: info ? 'available' : 'none' });
      if (info && !manual) notify(info);
    } catch (e) {
      patch(manual ? { phase: 'error', err: errorText(e), installErr: false } : { phase: 'idle' });
    }
  }

  async function installUpdate() {
    if (state().phase === 'download' || state().phase === 'install') return;
    await listen();
    patch({ phase: 'download', got: 0, total: 0, err: '', installErr: false });
    try {
      await deps.call('app_update_install');
      patch({ phase: 'ready' });
      writePending();
    } catch (e) {
      patch({ phase: 'error', installErr: true, err: state().err || errorText(e) });
    }
  }

  async function restartNow() {
    writePending();
    await deps.call('app_restart');
  }

  function postponeUpdate() {
    const s = state();
    const later = s.info?.version ?? s.later;
    deps.write(laterKey, later);
    patch({ later, manual: false, ...(s.phase === 'error' && !s.installErr ? { phase: 'idle' as Phase } : {}) });
  }

  const checkable = () => {
    const s = state();
    return ['idle', 'none', 'available'].includes(s.phase) || (s.phase === 'error' && !s.installErr);
  };

  /** Reads the record of an update installed before this start, then checks on its schedule. */
  async function start(timers: { after(ms: number, f: () => void): void; every(ms: number, f: () => void): void }) {
    const running = await deps.runningVersion().catch(() => '');
    let record: { version?: unknown; notes?: unknown } | null = null;
    try {
      record = JSON.parse(deps.read(pendingKey) ?? 'null');
    } catch {
      deps.remove(pendingKey);
    }
    if (record && typeof record.version === 'string' && record.version) {
      if (record.version === running) {
        patch({ updated: { version: record.version, notes: String(record.notes ?? '') } });
        deps.remove(pendingKey);
      } else if (versionNewer(running, record.version)) {
        deps.remove(pendingKey);
      }
    } else if (deps.read(pendingKey) !== null) {
      deps.remove(pendingKey);
    }
    const quiet = () => { if (checkable()) void checkUpdate(false); };
    timers.after(firstCheckMs, quiet);
    timers.every(checkEveryMs, quiet);
  }

  /** The window came back into view or got the focus. */
  function windowReturned() {
    if (lastCheck !== 0 && deps.now() - lastCheck > focusCheckAfterMs && checkable()) void checkUpdate(false);
  }

  return {
    subscribe: store.subscribe,
    state,
    start,
    windowReturned,
    checkUpdate,
    installUpdate,
    restartNow,
    postponeUpdate,
    snooze: () => patch({ snoozed: true }),
    closeError: () => patch({ phase: 'idle', err: '', installErr: false }),
    closeUpdated: () => patch({ updated: null }),
  };
}

export type Updater = ReturnType<typeof createUpdater>;
