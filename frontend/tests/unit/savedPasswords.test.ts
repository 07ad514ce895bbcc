// The notice that saved passwords are unavailable: asked of the back end once on the
// desktop, and shown until closed.

import { describe, expect, it } from 'vitest';
import { render } from 'svelte/server';
import { savedPasswordsNotice } from '../../shell/savedPasswords';
import SavedPasswordsNotice from '../../shell/SavedPasswordsNotice.svelte';

const notice =
  'Сохранённые пароли недоступны: не найдена служба паролей (Secret Service). Установите и запустите gnome-keyring или KeePassXC с включённой службой Secret Service — без неё пароли и входы в почтовые ящики не сохраняются.';

describe('saved passwords notice', () => {
  it('is the back end’s answer on the desktop and nothing when passwords work or the question fails', async () => {
    const asked: string[] = [];
    const answering = (answer: unknown) => async (command: string) => {
      asked.push(command);
      return answer;
    };
    expect(await savedPasswordsNotice(answering(notice), 'desktop')).toBe(notice);
    expect(await savedPasswordsNotice(answering(null), 'desktop')).toBe('');
    expect(await savedPasswordsNotice(() => Promise.reject(new Error('нет связи с приложением')), 'desktop')).toBe('');
    expect(asked).toEqual(['vault_status', 'vault_status']);

    // The web version and the demo keep no passwords on this machine and do not ask.
    expect(await savedPasswordsNotice(answering(notice), 'web')).toBe('');
    expect(await savedPasswordsNotice(answering(notice), 'demo')).toBe('');
    expect(asked).toHaveLength(2);
  });

  it('shows the text as an alert the user can close, and nothing without one', () => {
    const shown = render(SavedPasswordsNotice, { props: { text: notice, onclose: () => {} } }).body;
    expect(shown).toContain('role="alert"');
    expect(shown).toContain(notice);
    expect(shown).toContain('aria-label="Закрыть"');
    expect(render(SavedPasswordsNotice, { props: { text: '', onclose: () => {} } }).body).not.toContain('role="alert"');
  });
});
