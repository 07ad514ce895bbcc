// Recipients as the composer keeps them: "Имя <адрес>" or a bare address, joined by
// ", ". Parsing accepts commas or semicolons and optional quotes around names.

export interface Recipient {
  name: string;
  email: string;
}

const recipientPattern = /\s*(?:"?([^"<>,;]*?)"?\s*<([^<>\s,;]+@[^<>\s,;]+)>|([^<>\s,;"]+@[^<>\s,;"]+))\s*(?:[,;]|$)/gy;

export function parseRecipients(text: string): Recipient[] {
  const out: Recipient[] = [];
  recipientPattern.lastIndex = 0;
  let m: RegExpExecArray | null;
  while (recipientPattern.lastIndex < text.length && (m = recipientPattern.exec(text))) {
    if (m[0] === '') break;
    if (m[2]) out.push({ name: (m[1] ?? '').trim(), email: m[2] });
    else if (m[3]) out.push({ name: '', email: m[3] });
  }
  return out;
}

export function formatRecipients(list: readonly Recipient[]): string {
  return list.map((r) => (r.name ? r.name + ' <' + r.email + '>' : r.email)).join(', ');
}

/** A full address: something, "@", and a domain with a dot. */
export function isFullAddress(text: string): boolean {
  return /^[^\s@<>,;]+@[^\s@<>,;]+\.[^\s@<>,;.]+$/.test(text.trim());
}

/** Adds recipients, never the same address twice (ignoring case). */
export function addRecipients(list: readonly Recipient[], more: readonly Recipient[]): Recipient[] {
  const out = [...list];
  for (const r of more) if (!out.some((x) => x.email.toLowerCase() === r.email.toLowerCase())) out.push(r);
  return out;
}
