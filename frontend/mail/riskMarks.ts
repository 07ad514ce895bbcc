// The marks the letter list puts on rows from the risk data: a star for a sender the
// dossier calls important, and a flag on letters that wait for an answer or carry
// discontent. Where the back end has no such data (or cannot answer) nothing is marked.

export interface Risk { kind: string; level?: number; status: string; at: number; messageId?: number | null }
export interface RowMarks { vip: Set<string>; risks: Map<number, Risk> }

export const noMarks = (): RowMarks => ({ vip: new Set(), risks: new Map() });

/** Only open questions about a letter flag it: an answer owed or discontent, not yet resolved. */
export function indexRisks(items: Risk[]): Map<number, Risk> {
  const byLetter = new Map<number, Risk>();
  for (const r of items) {
    if (r.messageId == null || !['open', 'working'].includes(r.status) || !['owe_reply', 'discontent'].includes(r.kind)) continue;
    byLetter.set(Number(r.messageId), r);
  }
  return byLetter;
}

export function riskFlag(r: Risk, now = Date.now() / 1000): string {
  if (r.kind === 'discontent') return 'недовольство' + (r.status === 'working' ? ' · в работе' : '');
  const hours = Math.max(1, Math.round((now - r.at) / 3600));
  const age = hours < 48 ? `${hours} ч` : `${Math.round(hours / 24)} дн.`;
  return 'ждут ответа ' + age + (r.status === 'working' ? ' · в работе' : '');
}

/** Both lists are asked together; either one failing leaves its marks away. */
export async function loadMarks(riskMap: () => Promise<unknown>, vipEmails: () => Promise<unknown>): Promise<RowMarks> {
  const [risks, vip] = await Promise.all([riskMap().catch(() => null), vipEmails().catch(() => null)]);
  const items = ((risks as { items?: Risk[] } | null)?.items ?? []) as Risk[];
  const addresses = Array.isArray(vip) ? (vip as unknown[]).map((a) => String(a).toLowerCase()) : [];
  return { vip: new Set(addresses), risks: indexRisks(items) };
}
