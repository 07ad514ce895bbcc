// @vitest-environment jsdom
// The mailbox settings mounted with a stand-in back end: the organisation line follows
// the back end's word that a mailbox's organisation connection changed, and stops
// following it once the settings close.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';

vi.mock('../../client/commandClient', () => import('./standInClient'));
import { callsOf, clearBed } from './standInClient';
import { localBus } from '../../client/demo/bus';

import MailboxSettings from '../../settings/MailboxSettings.svelte';
import { newTarget, takeDown } from './viewHost';

const settle = async () => { for (let i = 0; i < 8; i++) await tick(); flushSync(); };
const account = {
  id: 'a1', provider: 'imap', email: 'ivan@romashka.ru', label: 'Работа', unread: 0, stored: 10,
  remoteTotal: 10, lastSyncAt: null, lastError: null,
};

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
beforeEach(() => {
  target = newTarget();
});
afterEach(() => {
  shown = takeDown(target, shown);
});

describe('the organisation line', () => {
  it('reloads on "org-status" while the settings are open, and not after', async () => {
    let joined = false;
    clearBed({
      orgStatus: () => [joined ? { accountId: 'a1', connected: true, access: 'space', org: 'Ромашка', models: true } : { accountId: 'a1', connected: false }],
      'chat.status': () => [],
      folderStats: () => [],
    });
    shown = mount(MailboxSettings, { target, props: { accounts: [account], progress: {}, onadd: () => {}, onchanged: () => {} } });
    await settle();
    expect(target.textContent).toContain('Без организации');

    joined = true;
    localBus.emit('org-status');
    await settle();
    expect(target.textContent).toContain('Ромашка · подключён к организации');
    expect(callsOf('orgStatus')).toHaveLength(2);

    unmount(shown);
    shown = null;
    await settle();
    localBus.emit('org-status');
    await settle();
    expect(callsOf('orgStatus')).toHaveLength(2);
  });
});
