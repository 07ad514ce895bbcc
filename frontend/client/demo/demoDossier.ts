// The demo's dossier: cards kept in memory over the sample letters' correspondents, in the
// shapes the application answers (list rows, suggestions, a card with its figures). The
// sample letters and the contact counts come from the mail mock; nothing here is stored.

import { ownerAddress, ownerName, type DemoLetter } from './mailWorld';

type Args = Record<string, any>;
export interface DemoContact { email: string; name: string; sent: number; received: number; lastAt: number; kind: string }
interface DemoCard {
  id: number; name: string; emails: string[]; primaryEmail: string; category: string; org: string; role: string;
  fields: Record<string, string>; notes: string; tags: string; curated: boolean;
}

const scopeOf = (kind: string) => (kind === 'org' ? 'org' : 'external');
const monthStart = (at: Date) => Math.floor(new Date(at.getFullYear(), at.getMonth(), 1).getTime() / 1000);

export function dossierCommands(contacts: () => DemoContact[], letters: () => DemoLetter[]): Record<string, (a: Args) => unknown> {
  const cards = new Map<number, DemoCard>();
  const hidden = new Set<string>();
  let nextId = 500;
  const card = (over: Partial<DemoCard>): DemoCard => {
    const c: DemoCard = { name: '', emails: [], primaryEmail: '', category: '', org: '', role: '', fields: {}, notes: '', tags: '', curated: true, ...over, id: ++nextId };
    cards.set(c.id, c);
    return c;
  };
  // The owner and everyone who wrote to him start in the dossier; the rest (those he only wrote
  // to, the colleagues he knows by name) are suggested.
  let seeded = false;
  function seed() {
    if (seeded) return;
    seeded = true;
    card({ name: ownerName, emails: [ownerAddress], primaryEmail: ownerAddress, category: 'я' });
    for (const c of contacts()) {
      if (c.received > 0 && c.kind !== 'service') {
        card({ name: c.name, emails: [c.email], primaryEmail: c.email, category: c.kind === 'org' ? 'коллега' : '' });
      }
    }
  }
  const cardOf = (email: string) => [...cards.values()].find((c) => c.emails.includes(email.toLowerCase()));
  const contactOf = (email: string) => contacts().find((c) => c.email === email);

  function row(c: DemoCard) {
    const own = c.emails.map(contactOf).filter((x): x is DemoContact => !!x);
    const kind = own[0]?.kind ?? 'external';
    return {
      id: c.id, name: c.name, emails: c.emails, line: [c.role, c.org].filter(Boolean).join(', '), category: c.category === 'я' ? '' : c.category,
      scope: scopeOf(kind), inDossier: c.curated, isOwner: c.category === 'я', org: c.org,
      received: own.reduce((s, x) => s + x.received, 0), sent: own.reduce((s, x) => s + x.sent, 0), lastAt: Math.max(0, ...own.map((x) => x.lastAt)),
    };
  }

  function persons(a: Args) {
    seed();
    const q = String(a.q ?? '').trim().toLowerCase();
    const category = String(a.category ?? '');
    const loose = contacts().filter((c) => !cardOf(c.email)).map((c) => ({
      id: 0, name: c.name, emails: [c.email], line: '', category: c.kind === 'service' ? 'сервис' : '', scope: scopeOf(c.kind),
      inDossier: false, isOwner: false, org: '', received: c.received, sent: c.sent, lastAt: c.lastAt,
    }));
    return [...[...cards.values()].map(row), ...loose].filter((r) => {
      if (!q && !r.inDossier) return false;
      if (q && ![r.name, r.org, r.line, ...r.emails].some((t) => t.toLowerCase().includes(q))) return false;
      if (category === '@org') return r.scope === 'org' && r.category !== 'сервис';
      if (category === '@ext') return r.scope === 'external' && r.category !== 'сервис';
      if (category === '@dir' || category === '@book') return false;
      if (category) return r.category === category;
      return r.category !== 'сервис' || !!q;
    }).sort((x, y) => Number(y.isOwner) - Number(x.isOwner) || Number(y.inDossier) - Number(x.inDossier) || y.lastAt - x.lastAt);
  }

  function personCard(a: Args) {
    seed();
    const found = (a.id && cards.get(Number(a.id))) || (a.email ? cardOf(String(a.email)) : undefined);
    const email = String(a.email ?? '').toLowerCase();
    const person = found ?? (email ? {
      id: 0, name: contactOf(email)?.name ?? '', emails: [email], primaryEmail: email, category: '', org: '', role: '', fields: {}, notes: '', tags: '', curated: false,
    } : null);
    if (!person) return null;
    const his = (addr: string) => person.emails.includes(addr.toLowerCase());
    const from = letters().filter((l) => !l.own && his(l.fromAddr));
    const to = letters().filter((l) => l.own && l.to.some(his));
    const today = new Date();
    const months = Array.from({ length: 12 }, (_, i) => {
      const start = monthStart(new Date(today.getFullYear(), today.getMonth() - 11 + i, 1));
      const end = monthStart(new Date(today.getFullYear(), today.getMonth() - 10 + i, 1));
      const inMonth = (l: DemoLetter) => l.date >= start && l.date < end;
      return [start, from.filter(inMonth).length, to.filter(inMonth).length];
    });
    const recent = [...from, ...to].sort((x, y) => y.date - x.date).slice(0, 10)
      .map((l) => ({ id: l.id, fromAddr: l.own ? ownerAddress : l.fromAddr, subject: l.subject, date: l.date }));
    return {
      person: structuredClone(person),
      stats: {
        received: from.length, sent: to.length, meetings: 0, months, myReplySecs: to.length ? 5400 : null, theirReplySecs: null,
        lastFrom: from.length ? Math.max(...from.map((l) => l.date)) : null, lastTo: to.length ? Math.max(...to.map((l) => l.date)) : null,
        alerts: from.filter((l) => l.alerts.length).length, openProposals: 0,
      },
      directory: null, hints: [], tasks: [], recent,
    };
  }

  function link(id: number, email: string) {
    const target = cards.get(id);
    if (!target) throw new Error('Карточка не найдена');
    const address = email.trim().toLowerCase();
    const other = cardOf(address);
    if (other) other.emails = other.emails.filter((e) => e !== address);
    if (!target.emails.includes(address)) target.emails.push(address);
    return null;
  }

  return {
    persons,
    person_card: personCard,
    persons_suggested: () => {
      seed();
      return contacts().filter((c) => c.kind !== 'service' && !cardOf(c.email)?.curated && !hidden.has(c.email))
        .map((c) => ({ name: c.name, emails: [c.email], line: '', scope: scopeOf(c.kind) }));
    },
    persons_count: () => persons({ q: '', category: '' }).length,
    person_save: (a) => {
      seed();
      const p = a.person as DemoCard;
      const held = p.id ? cards.get(p.id) : undefined;
      if (held) { Object.assign(held, structuredClone(p)); return held.id; }
      return card(structuredClone(p)).id;
    },
    person_add: (a) => {
      seed();
      const email = String(a.email ?? '').toLowerCase();
      const held = cardOf(email);
      if (held) { held.curated = true; return { id: held.id }; }
      return { id: card({ name: contactOf(email)?.name ?? '', emails: [email], primaryEmail: email }).id };
    },
    person_hide: (a) => { hidden.add(String(a.email ?? '').toLowerCase()); return null; },
    person_remove_from_dossier: (a) => { const c = cards.get(Number(a.id)); if (c) c.curated = false; return null; },
    person_link: (a) => link(Number(a.id), String(a.email ?? '')),
    person_unlink: (a) => {
      const email = String(a.email ?? '').toLowerCase();
      const c = cardOf(email);
      if (c && c.emails.length > 1) c.emails = c.emails.filter((e) => e !== email);
      return null;
    },
    person_merge: (a) => {
      const from = cards.get(Number(a.from));
      const into = cards.get(Number(a.into));
      if (!from || !into) throw new Error('Карточка не найдена');
      into.emails = [...new Set([...into.emails, ...from.emails])];
      into.notes = [into.notes, from.notes].filter(Boolean).join('\n');
      cards.delete(from.id);
      return null;
    },
    person_set_primary: (a) => { const c = cards.get(Number(a.id)); if (c) c.primaryEmail = String(a.email); return null; },
  };
}
