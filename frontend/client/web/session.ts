// The web version's start-up: what the page address brings back from a sign-in or a
// mailbox connection, who is signed in, and the actions the server pushes as events.
// The sign-in and administration screens themselves belong to their own views.

import { readText, removeKey, writeText } from '../storage';
import { webFetch, openServerFile, webSubscribe } from './transport';

export interface WebSession {
  me: Record<string, unknown> | null;
  justSignedIn: boolean;
  askPasskey: boolean;
  flash: string;
  flashErr: string;
}

export const webSession: WebSession = { me: null, justSignedIn: false, askPasskey: false, flash: '', flashErr: '' };

export type WebStart =
  | { screen: 'app' }
  | { screen: 'signin'; notice: string }
  | { screen: 'admin' };

export interface AddressBar {
  href: string;
  replace(url: string): void;
}

export function browserAddress(): AddressBar {
  return { href: location.href, replace: (url) => history.replaceState(history.state, '', url) };
}

export async function startWebVersion(address: AddressBar = browserAddress()): Promise<WebStart> {
  const url = new URL(address.href);
  const q = url.searchParams;
  const invite = q.get('invite');
  const ssoError = q.get('sso_error');
  if (q.has('signed')) webSession.justSignedIn = true;
  const connected = q.get('connected');
  if (connected !== null) webSession.flash = 'Ящик ' + connected + ' подключён — письма загружаются';
  const connectError = q.get('connect_error');
  if (connectError !== null) webSession.flashErr = 'Ящик не подключён: ' + connectError;
  const wantsAdmin = q.get('admin') === '1';

  const drop = ['connected', 'connect_error', 'invite', 'sso_error', 'signed', 'admin'].filter((k) => q.has(k));
  if (drop.length) {
    for (const k of drop) q.delete(k);
    address.replace(url.pathname + (q.size ? '?' + q.toString() : '') + url.hash);
  }

  let notice = ssoError ?? '';
  if (invite) {
    try {
      await webFetch('login/invite', { token: invite });
      webSession.justSignedIn = true;
    } catch (e) {
      notice = (e as Error).message;
    }
  }
  if (wantsAdmin) writeText('vrk-to-admin', '1', 'session');
  const adminAsked = readText('vrk-to-admin', 'session') === '1';

  try {
    webSession.me = (await webFetch('me')) as Record<string, unknown>;
  } catch (e) {
    return { screen: 'signin', notice: notice || (e as Error).message };
  }

  const fresh = readText('vrk-web-new', 'session') === '1';
  removeKey('vrk-web-new', 'session');
  if (fresh) webSession.justSignedIn = true;
  if (adminAsked) {
    removeKey('vrk-to-admin', 'session');
    return { screen: 'admin' };
  }
  webSession.askPasskey = webSession.justSignedIn && webSession.me?.via !== 'passkey';
  window.addEventListener('vrk-web-signed-out', () => location.reload());
  registerServerActions();
  return { screen: 'app' };
}

/** A successful sign-in on the sign-in screen: remember it across the reload. */
export function afterWebSignIn(): void {
  writeText('vrk-web-new', '1', 'session');
  location.reload();
}

export function isSafeOpenAddress(url: unknown): url is string {
  return typeof url === 'string' && /^(https?:|mailto:)/i.test(url);
}

function registerServerActions(): void {
  webSubscribe('web-open', (p) => {
    const url = (p as { url?: unknown } | null)?.url;
    if (isSafeOpenAddress(url)) window.open(url, '_blank', 'noopener');
  });
  webSubscribe('web-file', (p) => {
    const f = p as { path?: unknown; save?: unknown } | null;
    if (typeof f?.path === 'string') openServerFile(f.path, f.save === true);
  });
  webSubscribe('web-notify', (p) => {
    const n = p as { title?: unknown; body?: unknown } | null;
    if (typeof n?.title !== 'string' || !n.title) return;
    if (document.visibilityState === 'visible' && document.hasFocus()) return;
    if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return;
    new Notification(n.title, { body: typeof n.body === 'string' ? n.body : '', icon: '/icon-192.png' });
  });
}

/** A device-pairing code as typed: upper case, only 2–9 and A–Z without I and O, at most 10. */
export function pairingCode(typed: string): string {
  return typed.toUpperCase().replace(/[^2-9A-HJ-NP-Z]/g, '').slice(0, 10);
}
export const pairingCodeHint = 'Введите десятисимвольный код, показанный в приложении';
