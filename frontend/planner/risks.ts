// The risk list's rules: kinds, tabs and labels, which risks are open and whose are
// important, their order and grouping by person, the age and state lines, the actions a
// risk offers and what each does to it at once, and the loader with its 20-second rule.
// No view code: RiskList.svelte draws what this computes.

import { writable, type Readable } from 'svelte/store';
import { plural, dayAndShortMonth } from './russianDates';
import { recall, remember } from './recall';
import { readJson, writeJson } from '../client/storage';
import { errorText } from '../client/commandError';

export interface Risk {
  key: string; kind: string; level: number; status: string; how: string; title: string; who: string; email: string;
  at: number; firstSeen: number; until: number | null; source: string; sourceTitle: string; quote: string;
  messageId: number | null; chatId: number | null; proposalId: number | null; taskId: number | null;
}
export interface RecentRisk { key: string; kind: string; level: number; who: string; title: string; at: number; how: string; status: string }

export type RiskTab = 'mine' | 'theirs' | 'reply' | 'angry';

export const riskKinds: Record<string, { label: string; tab: RiskTab }> = {
  overdue_mine: { label: 'Просрочено вами', tab: 'mine' },
  soon_mine: { label: 'Горит срок', tab: 'mine' },
  missed: { label: 'Срок прошёл, не в задачах', tab: 'mine' },
  overdue_theirs: { label: 'Обещали вам — не сделали', tab: 'theirs' },
  waiting_reply: { label: 'Вам не ответили', tab: 'theirs' },
  owe_reply: { label: 'Ждут вашего ответа', tab: 'reply' },
  telegram: { label: 'Telegram ждёт ответа', tab: 'reply' },
  discontent: { label: 'Недовольство', tab: 'angry' },
};
export const kindLabel = (kind: string) => riskKinds[kind]?.label ?? kind;

export const howLabels: Record<string, string> = {
  auto: 'снят сам — сигнал пропал', done: 'сделано', manual: 'решено вами', reply: 'вы ответили', remind: 'вы напомнили', accepted: 'риск принят',
};
export const howLabel = (how: string) => howLabels[how] ?? 'снят';

export const sourceLabels: Record<string, string> = {
  mail: 'письмо', meeting: 'встреча', chat: 'чат', telegram: 'Telegram', assistant: 'помощник', manual: 'задача',
};

export const levelLabels: Record<number, string> = { 3: 'критично', 2: 'внимание', 1: 'скоро' };

export const isOpen = (r: Pick<Risk, 'status'>) => r.status === 'open' || r.status === 'working';

const vipTitle = 'важный человек';
export const isVip = (r: Pick<Risk, 'email' | 'sourceTitle'>, vip: ReadonlySet<string>) =>
  vip.has((r.email ?? '').toLowerCase()) || r.sourceTitle === vipTitle;

/** Important people first, then the more serious, open before in work, the older first. */
export function orderRisks(list: readonly Risk[], vip: ReadonlySet<string>): Risk[] {
  return [...list].sort((a, b) =>
    Number(isVip(b, vip)) - Number(isVip(a, vip)) || b.level - a.level
    || Number(b.status === 'open') - Number(a.status === 'open') || a.at - b.at);
}

export interface PersonGroup { key: string; name: string; vip: boolean; top: number; sum: number; items: Risk[] }

/** Risks by person (address, else the name in any case), ordered like the risks within. */
export function groupByPerson(list: readonly Risk[], vip: ReadonlySet<string>): PersonGroup[] {
  const byKey = new Map<string, PersonGroup>();
  for (const r of orderRisks(list, vip)) {
    const name = (r.who ?? '').trim();
    const key = (r.email || name).toLowerCase();
    let g = byKey.get(key);
    if (!g) byKey.set(key, (g = { key, name: name || 'Без человека', vip: false, top: 0, sum: 0, items: [] }));
    g.items.push(r);
    g.vip ||= isVip(r, vip);
    g.top = Math.max(g.top, r.level);
    g.sum += r.level;
  }
  return [...byKey.values()].sort((a, b) => Number(b.vip) - Number(a.vip) || b.top - a.top || b.sum - a.sum);
}

export const dayForms = ['день', 'дня', 'дней'] as const;
const hourForms = ['час', 'часа', 'часов'] as const;
export const personForms = ['человек', 'человека', 'человек'] as const;
const counted = (n: number, forms: readonly [string, string, string]) => n + ' ' + plural(n, forms);

const day = 86_400;
const wholeDays = (seconds: number) => Math.max(1, Math.round(seconds / day));
const dayOf = (unix: number) => dayAndShortMonth(new Date(unix * 1000));
const overdueKinds = new Set(['overdue_mine', 'overdue_theirs', 'missed']);
export const isOverdueKind = (kind: string) => overdueKinds.has(kind);

/** "срок 5 мар · 3 дня назад", "срок сегодня–завтра", "5 часов без ответа", "21 день без ответа". */
export function ageLine(r: Pick<Risk, 'kind' | 'at'>, now: number): string {
  if (overdueKinds.has(r.kind)) return 'срок ' + dayOf(r.at) + ' · ' + counted(wholeDays(now - r.at), dayForms) + ' назад';
  if (r.kind === 'soon_mine') return r.at - now < day ? 'срок сегодня–завтра' : 'срок ' + dayOf(r.at);
  const waited = now - r.at;
  if (waited < day) return counted(Math.max(1, Math.round(waited / 3600)), hourForms) + ' без ответа';
  return counted(wholeDays(waited), dayForms) + ' без ответа';
}

/** "в работе · напомнили · проверю 5 мар", "новый" or "висит 3 дня". */
export function stateLine(r: Pick<Risk, 'status' | 'how' | 'until' | 'firstSeen'>, now: number): string {
  if (r.status === 'working') {
    const how = r.how === 'remind' ? ' · напомнили' : r.how === 'reply' ? ' · ответили' : '';
    return 'в работе' + how + (r.until ? ' · проверю ' + dayOf(r.until) : '');
  }
  const seen = now - r.firstSeen;
  return seen < day ? 'новый' : 'висит ' + counted(wholeDays(seen), dayForms);
}

/** The source line: "письмо · Тема", the quote when the source has no title of its own. */
export function sourceLine(r: Pick<Risk, 'source' | 'sourceTitle' | 'quote' | 'title'>): string {
  const name = sourceLabels[r.source] ?? r.source;
  const detail = r.sourceTitle && r.sourceTitle !== vipTitle ? r.sourceTitle : r.quote && r.quote !== r.title ? r.quote : '';
  return detail ? name + ' · ' + detail : name;
}

export type RiskAction = 'work' | 'remind' | 'reply' | 'snooze' | 'accept' | 'resolve' | 'done' | 'reopen';

interface Outcome { status: string; how: string; hold: number; note: string }
const outcomes: Record<RiskAction, Outcome> = {
  work: { status: 'working', how: '', hold: 3 * day, note: 'Взято в работу — проверю через 3 дня' },
  remind: { status: 'working', how: 'remind', hold: 3 * day, note: 'Напомнили — в работе' },
  reply: { status: 'working', how: 'reply', hold: 2 * day, note: 'Ответили — в работе' },
  snooze: { status: 'snoozed', how: '', hold: 7 * day, note: 'Отложено на неделю' },
  accept: { status: 'accepted', how: '', hold: 0, note: 'Риск принят' },
  resolve: { status: 'resolved', how: '', hold: 0, note: 'Решено' },
  done: { status: 'resolved', how: '', hold: 0, note: 'Сделано' },
  reopen: { status: 'open', how: '', hold: 0, note: 'Снова открыт' },
};

/** The risk as it reads right after an action, before the reload confirms it. */
export function afterAction(r: Risk, action: string, now: number): Risk {
  const o = outcomes[action as RiskAction];
  if (!o) return r;
  return { ...r, status: o.status, how: o.how, until: o.hold ? now + o.hold : null };
}
export const actionNote = (action: string) => '✓ ' + (outcomes[action as RiskAction]?.note ?? 'Готово');

/** The one main step a risk offers beside the common ones. */
export type MainStep =
  | { step: 'reply'; label: 'Ответить'; title: string }
  | { step: 'remind'; label: 'Напомнить'; title: string }
  | { step: 'done'; label: 'Сделано' | 'Сделали'; title: string }
  | { step: 'take'; label: 'В задачи'; title: string };

export function mainStep(r: Risk): MainStep | null {
  if (r.kind === 'owe_reply' || r.kind === 'discontent') return { step: 'reply', label: 'Ответить', title: 'Открыть письмо и ответить — риск уйдёт в работу' };
  if (r.kind === 'telegram') return { step: 'reply', label: 'Ответить', title: 'Открыть чат — риск уйдёт в работу' };
  if (r.taskId && (r.kind === 'overdue_mine' || r.kind === 'soon_mine' || r.kind === 'overdue_theirs')) {
    return { step: 'done', label: r.kind === 'overdue_theirs' ? 'Сделали' : 'Сделано', title: 'Задача сделана — риск снят' };
  }
  if (r.kind === 'waiting_reply' || r.kind === 'overdue_theirs') return { step: 'remind', label: 'Напомнить', title: 'Написать напоминание — риск уйдёт в работу' };
  if (r.kind === 'missed' && r.proposalId) return { step: 'take', label: 'В задачи', title: 'Взять в «Мне сделать» — риск в работе' };
  return null;
}

export const commonSteps: { action: RiskAction; label: string; openOnly?: boolean }[] = [
  { action: 'work', label: 'Взять в работу: проверю через 3 дня', openOnly: true },
  { action: 'resolve', label: 'Решено — снять' },
  { action: 'accept', label: 'Принять риск: осознанно оставить как есть' },
  { action: 'snooze', label: 'Отложить на неделю' },
];

/** The reminder letter of a risk, for the letter editor. */
export function reminderOf(r: Risk) {
  return {
    title: r.title, due: r.kind === 'waiting_reply' ? null : r.at, who: r.email ? (r.who ? r.who + ' <' + r.email + '>' : r.email) : r.who,
    quote: r.quote, messageId: r.messageId, kind: 'waiting',
  };
}

/** "— Ждут вашего ответа: Иван — Смета (3 дня без ответа)", up to 12 lines, for the assistant. */
export function assistantRequest(list: readonly Risk[], now: number): string {
  const lines = list.slice(0, 12).map((r) => '— ' + kindLabel(r.kind) + ': ' + (r.who ? r.who + ' — ' : '') + r.title + ' (' + ageLine(r, now) + ')');
  return 'Разбери, что у меня висит: что сделать первым, кому написать и что именно. Список:\n' + lines.join('\n');
}

export interface RiskData { items: Risk[]; recent: RecentRisk[]; vip: string[]; error: string }

export interface RiskSource {
  map: () => Promise<unknown>;
  vip: () => Promise<unknown>;
}

const reloadGapMs = 20_000;
const isList = (v: unknown): v is unknown[] => Array.isArray(v);

/**
 * The risks every view shares: shown at once from the last load (kept in memory and in local
 * storage), loaded again at most every 20 seconds unless forced; a load asked for while one
 * runs waits for that one.
 */
export class RiskStore {
  private readonly data = writable<RiskData>({
    items: recall('risks.all', readJson('risks.all', [] as unknown[], isList)) as Risk[],
    recent: recall('risks.stats', readJson('risks.stats', [] as unknown[], isList)) as RecentRisk[],
    vip: recall('risks.vip', readJson('risks.vip', [] as unknown[], isList)) as string[],
    error: '',
  });
  readonly state: Readable<RiskData> = { subscribe: this.data.subscribe };
  private running: Promise<void> | null = null;
  private startedAt = -Infinity;

  constructor(private readonly source: RiskSource, private readonly clock: () => number = () => Date.now()) {}

  load(force = false): Promise<void> {
    if (this.running) return this.running;
    if (!force && this.clock() - this.startedAt < reloadGapMs) return Promise.resolve();
    this.startedAt = this.clock();
    this.running = this.fetch().finally(() => { this.running = null; });
    return this.running;
  }

  /** Shows an action's outcome before the back end's next map. */
  change(key: string, update: (r: Risk) => Risk): void {
    this.data.update((d) => ({ ...d, items: d.items.map((r) => (r.key === key ? update(r) : r)) }));
  }

  private async fetch(): Promise<void> {
    try {
      const [map, vip] = await Promise.all([this.source.map(), this.source.vip()]);
      const m = (map ?? {}) as { items?: Risk[]; stats?: { recent?: RecentRisk[] } };
      const next = {
        items: m.items ?? [], recent: m.stats?.recent ?? [],
        vip: ((vip as string[] | null) ?? []).map((e) => String(e).toLowerCase()), error: '',
      };
      this.data.set(next);
      for (const [key, value] of [['risks.all', next.items], ['risks.stats', next.recent], ['risks.vip', next.vip]] as const) {
        remember(key, value);
        writeJson(key, value);
      }
    } catch (e) {
      this.data.update((d) => ({ ...d, error: errorText(e) }));
    }
  }
}
