// How bank requisites read in the requisites warning: the account in its usual groups and
// the kind of recipient its tax number says.

/** A 20-digit account as 5-3-1-4 and the rest, the way banks print it. */
export function accountGroups(account: string): string {
  const d = account.replace(/\s/g, '');
  const parts = [d.slice(0, 5), d.slice(5, 8), d.slice(8, 9), d.slice(9, 13), d.slice(13)].filter(Boolean);
  return parts.join(' ');
}

export function recipientType(inn: string | undefined): string {
  if (!inn) return 'получатель не указан';
  return inn.replace(/\D/g, '').length === 12 ? 'ИП / физлицо' : 'организация';
}
