// The calls of the per-mailbox settings sections (calendars, address books): each mailbox's
// connect form while the section is open, the one call that runs at a time and for which
// mailbox, and the organisation each mailbox's chat account names. Not for the words of
// either section, which stay in their own files.

import { chatApi } from '../client/commandClient';
import { errorText } from '../client/commandError';

export class MailboxForm {
  password = $state('');
  otherServer = $state(false);
  url = $state('');
  error = $state('');
  message = $state('');
}

/**
 * One call at a time per section: while it runs, its mailbox's controls wait and its button
 * says what runs. Failures land in the mailbox's card; the links are read again either way,
 * so a change the back end refused shows as it stands.
 */
export class MailboxCalls<Call extends string> {
  busy = $state<{ id: string; call: Call } | null>(null);
  readonly #forms = new Map<string, MailboxForm>();
  readonly #reload: () => Promise<unknown>;

  constructor(reload: () => Promise<unknown>) {
    this.#reload = reload;
  }

  form(id: string): MailboxForm {
    let form = this.#forms.get(id);
    if (!form) this.#forms.set(id, (form = new MailboxForm()));
    return form;
  }

  /** Whether a call for this mailbox runs (that call, when one is named). */
  running(id: string, call?: Call): boolean {
    return this.busy?.id === id && (call === undefined || this.busy.call === call);
  }

  async run(id: string, call: Call, work: (form: MailboxForm) => Promise<unknown>): Promise<void> {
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
}

/** The organisation each mailbox's chat account names; none when the chats cannot say. */
export const chatOrganisations = (): Promise<Record<string, string>> =>
  chatApi.status().then(
    (s: { accountId: string; org?: string }[]) => Object.fromEntries((Array.isArray(s) ? s : []).map((c) => [c.accountId, c.org ?? ''])),
    () => ({}),
  );
