// Checking the mail by hand (the menu item, the rail button): every mailbox is asked to
// synchronise at once. The toasts are the root view's; this says what is asked and told.

import { errorText } from '../client/commandError';

export const checkingText = 'Проверяю почту…';
export const checkingMs = 2500;

/**
 * Asks every mailbox to synchronise without waiting for one before the next. A mailbox
 * that cannot be asked says why through `onerror`, so a failed check is never shown as
 * one under way.
 */
export function checkMail(ids: string[], sync: (id: string) => Promise<unknown>, onerror: (text: string) => void): Promise<void> {
  return Promise.all(ids.map((id) => sync(id).catch((e: unknown) => onerror(errorText(e))))).then(() => {});
}
