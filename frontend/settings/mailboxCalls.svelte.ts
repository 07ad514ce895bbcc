// What the per-mailbox settings sections (calendars, address books) share while they are
// open: the links read on opening and after every change, each mailbox's connect form, the
// one call that runs at a time and for which mailbox, and the organisation each mailbox's
// chat account names. Not for the words of either section, which stay in their own files.

import { untrack } from 'svelte';
import { fromStore } from 'svelte/store';
import { chatApi } from '../client/commandClient';
import { errorText } from '../client/commandError';
import { refresh } from '../client/refresh';
import { connectUrl } from './mailboxLinks';

export class MailboxForm {
  password = $state('');
  otherServer = $state(false);
  url = $state('');
  error = $state('');
  message = $state('');
}

/** The organisation each mailbox's chat account names; none when the chats cannot say. */
const chatOrganisations = (): Promise<Record<string, string>> =>
  chatApi.status().then(
    (s: { accountId: string; org?: string }[]) => Object.fromEntries((Array.isArray(s) ? s : []).map((c) => [c.accountId, c.org ?? ''])),
    () => ({}),
  );

/**
 * One call at a time per section: while it runs, its mailbox's controls wait and its button
 * says what runs. Failures land in the mailbox's card; the links are read again either way,
 * so a change the back end refused shows as it stands. Made while a section is set up: it
 * follows the shared data counter and the mailbox list from then until the section closes.
 */
export class MailboxCalls<Call extends string> {
  busy = $state<{ id: string; call: Call | 'connect' } | null>(null);
  /** Chat organisation by mailbox id: a work mailbox's server addresses are its organisation's. */
  orgs = $state<Record<string, string>>({});
  readonly #forms = new Map<string, MailboxForm>();
  readonly #reload: () => Promise<unknown>;

  constructor(reload: () => Promise<unknown>, accounts: () => unknown) {
    this.#reload = reload;
    const counters = fromStore(refresh);
    $effect(() => {
      void counters.current.data;
      untrack(() => void reload());
    });
    $effect(() => {
      void accounts();
      chatOrganisations().then((orgs) => (this.orgs = orgs));
    });
  }

  form(id: string): MailboxForm {
    let form = this.#forms.get(id);
    if (!form) this.#forms.set(id, (form = new MailboxForm()));
    return form;
  }

  /** Whether a call for this mailbox runs (that call, when one is named). */
  running(id: string, call?: Call | 'connect'): boolean {
    return this.busy?.id === id && (call === undefined || this.busy.call === call);
  }

  async run(id: string, call: Call | 'connect', work: (form: MailboxForm) => Promise<unknown>): Promise<void> {
    const form = this.form(id);
    this.busy = { id, call };
    form.error = '';
    form.message = '';
    try {
      await work(form);
    } catch (e) {
      form.error = errorText(e);
    } finally {
      this.busy = null;
    }
    await this.#reload();
  }

  /** Sends a connect form: the address only for another server; success clears the password. */
  connect(e: Event, id: string, send: (password: string, url: string | null) => Promise<unknown>): void {
    e.preventDefault();
    const form = this.form(id);
    if (this.busy || !form.password.trim()) return;
    void this.run(id, 'connect', async () => {
      await send(form.password, connectUrl(form.otherServer, form.url));
      form.password = '';
    });
  }
}
