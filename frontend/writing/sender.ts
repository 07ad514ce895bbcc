// Which mailbox a letter goes from, and the records the writing views share with it.

import type { SourceLetter } from './letterRules';

export interface Mailbox { id: string; provider: string; email: string; label: string; senderName?: string | null }
export interface Signature { id: number | string; name: string; html: string; text: string; isDefault: boolean }

/** The given shared mailbox, else the source's mailbox, else the given one, else the first real one. */
export function senderFor(accounts: readonly Mailbox[], accountId: string, source: SourceLetter | null): string {
  if (accountId.includes('|')) return accountId;
  if (source?.accountId) return source.accountId;
  if (accountId) return accountId;
  return (accounts.find((a) => a.provider !== 'demo') ?? accounts[0])?.id ?? '';
}

/** The address the sender writes from: a shared mailbox's, else the account's, in lower case. */
export function ownAddressOf(accounts: readonly Mailbox[], sender: string): string {
  if (sender.includes('|')) return sender.slice(sender.indexOf('|') + 1).toLowerCase();
  return (accounts.find((a) => a.id === sender)?.email ?? '').toLowerCase();
}
