// The rules behind the letter list: the query a section asks, the list key and the cache
// of recent lists, the sender and recipient operators of the search text, grouping and
// counts. MailSection.svelte holds the state; this file holds no state but the cache.

export interface Row {
  id: number; accountId?: string; fromName: string; fromAddr: string; date: number; subject: string; snippet: string;
  seen?: boolean; threadCount: number; threadUnread: number; threadKey?: string; hasAttachments: boolean; tags: { label?: string; tone: string }[];
}
import { queryFolderOfKey } from '../client/folders';

export interface Letter {
  id: number; accountId: string; threadKey?: string; messageId?: string; subject: string; fromName: string; fromAddr: string; to: string | string[]; cc: string | string[]; date: number; seen: boolean;
  snippet: string; bodyHtml: string | null; bodyText: string | null; fullLoaded: boolean; attachments: { name: string; mime: string; size: number }[];
  alerts: { id: number; status: string; payload: Record<string, unknown> }[];
}
export interface Person { addr: string; name: string }
export interface Drill { label: string; dateFrom?: number; dateTo?: number; ids?: number[] }

export interface ListState {
  section: string; mailbox: string | null; scope: string[]; text: string; filter: string; sort: string; threads: boolean;
  sender: Person | null; recipient: Person | null; drill: Drill | null;
  /** The search-by-meaning switch; it decides only while there is text and no sender or recipient filter. */
  semantic: boolean;
}

const folderSections = ['inbox', 'sent', 'archive', 'junk', 'trash'];

export const queryFolder = (section: string) => (folderSections.includes(section) || section.startsWith('shared:') ? queryFolderOfKey(section) : 'inbox');

/** "от:", "from:", "кому:" or "to:" opening the search text, with an address and maybe more words. */
const operator = /^\s*(от|from|кому|to)\s*:\s*(\S+@\S+)(\s*)(.*)$/iu;
const anyOperator = /^\s*(от|from|кому|to)\s*:/iu;

/**
 * The operator in the search text. While the address is still being typed it is no address
 * yet ("belov@remont.t"), so it counts only once a space follows it, unless `whole` says
 * the text is finished (Enter).
 */
export function readOperator(text: string, whole = false): { kind: 'sender' | 'recipient'; addr: string; rest: string } | null {
  const m = operator.exec(text);
  if (!m || (!whole && m[3] === '')) return null;
  const kind = ['от', 'from'].includes(m[1].toLowerCase()) ? 'sender' : 'recipient';
  return { kind, addr: m[2].toLowerCase(), rest: m[4] };
}

export function buildQuery(s: ListState, limit: number, offset = 0): Record<string, unknown> {
  const text = s.text.trim();
  return {
    dateFrom: s.drill?.dateFrom ?? null, dateTo: s.drill?.dateTo ?? null, ids: s.drill?.ids ?? null,
    accountIds: s.scope.length ? s.scope : null, accountId: null, folder: queryFolder(s.section), threads: s.threads,
    sender: s.sender?.addr ?? null, recipient: s.recipient?.addr ?? null,
    text: text === '' || anyOperator.test(text) ? null : text,
    filter: s.filter, sort: s.sort, limit, offset,
  };
}

/** Whether the list is the answer of the search by meaning rather than of the letter query. */
export const searchesByMeaning = (s: ListState): boolean => s.semantic && s.text.trim() !== '' && !s.sender && !s.recipient;

/** The folder searched by meaning: the sent letters, the archive, or else the inbox. */
const meaningFolder = (section: string) => (section === 'sent' || section === 'archive' ? section : 'inbox');
export const meaningLimit = 25;

export function meaningQuery(s: ListState): Record<string, unknown> {
  return { query: s.text.trim(), accountId: s.mailbox, folder: meaningFolder(s.section), limit: meaningLimit, accounts: s.scope.length ? s.scope : null };
}

/** The found letters, newest first, make the whole list. */
export function meaningAnswer(found: Row[] | null | undefined): ListAnswer {
  const items = [...(found ?? [])].sort((a, b) => b.date - a.date);
  return { items, total: items.length };
}

/** The key a list is cached and matched under; sort and threads are left out as the cache is a first paint only. */
export function listKey(s: ListState): string {
  return [s.section, s.mailbox ?? '', s.text, s.filter, s.sender?.addr ?? '', s.recipient?.addr ?? '', s.scope.join(','),
    searchesByMeaning(s) ? 'meaning' : ''].join('|');
}

export const cacheKeys = 20;
export const cacheRows = 200;

/** Recent lists by key, newest last; a list shown again is painted from here before its answer comes. */
export class ListCache {
  private lists = new Map<string, { items: Row[]; total: number }>();
  get(key: string) {
    const hit = this.lists.get(key);
    if (hit) { this.lists.delete(key); this.lists.set(key, hit); }
    return hit;
  }
  put(key: string, items: Row[], total: number) {
    this.lists.delete(key);
    this.lists.set(key, { items: items.slice(0, cacheRows), total });
    while (this.lists.size > cacheKeys) this.lists.delete(this.lists.keys().next().value as string);
  }
  get size() { return this.lists.size; }
}

/**
 * Runs list queries so that only the answer to the latest one is used: an earlier query
 * that answers late (a slow full-text search overtaken by the next key) is dropped.
 */
export class LatestOnly {
  private asked = 0;
  async run<T>(ask: () => Promise<T>, use: (answer: T) => void, fail: (e: unknown) => void = () => {}): Promise<void> {
    const mine = ++this.asked;
    try {
      const answer = await ask();
      if (mine === this.asked) use(answer);
    } catch (e) {
      if (mine === this.asked) fail(e);
    }
  }
  /** Forgets every pending query, as when the section changes before any answer. */
  cancel() { this.asked++; }
}

/** Russian plural: 1 письмо, 3 письма, 12 писем. */
export function plural(n: number, forms: [string, string, string]): string {
  const last = n % 10, lastTwo = n % 100;
  if (last === 1 && lastTwo !== 11) return forms[0];
  if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return forms[1];
  return forms[2];
}
export const letterWords: [string, string, string] = ['письмо', 'письма', 'писем'];
export const threadWords: [string, string, string] = ['переписка', 'переписки', 'переписок'];
const grouped = (n: number) => n.toLocaleString('ru-RU');

export function countCaption(total: number, unread: number, threads: boolean, searching: boolean): string {
  if (searching) return grouped(total) + ' найдено';
  const base = grouped(total) + ' ' + plural(total, threads ? threadWords : letterWords);
  return unread > 0 ? base + ' · ' + grouped(unread) + ' непрочитанных' : base;
}

// One formatter each, made once: the list formats two dates per row, and a formatter made per
// call (as toLocaleDateString makes it) costs more than drawing the row.
const monthOfYear = new Intl.DateTimeFormat('ru-RU', { month: 'long', year: 'numeric' });
const clockTime = new Intl.DateTimeFormat('ru-RU', { hour: '2-digit', minute: '2-digit' });
const shortDay = new Intl.DateTimeFormat('ru-RU', { day: 'numeric', month: 'short' });

const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();

/** The heading a letter of the given date falls under, seen at `now`. */
export function dateGroup(seconds: number, now = new Date()): string {
  const t = seconds * 1000;
  const today = startOfDay(now);
  if (t >= today) return 'Сегодня';
  if (t >= today - 86_400_000) return 'Вчера';
  const weekday = (now.getDay() + 6) % 7;
  if (t >= today - weekday * 86_400_000) return 'На этой неделе';
  if (t >= new Date(now.getFullYear(), now.getMonth(), 1).getTime()) return 'Ранее в этом месяце';
  return monthHeading(new Date(t));
}

// Month headings come back for every older row each time the list is grouped (a frame of
// rows at a time while thousands are drawn), so each month is formatted once.
const monthHeadings = new Map<number, string>();
function monthHeading(d: Date): string {
  const key = d.getFullYear() * 12 + d.getMonth();
  let heading = monthHeadings.get(key);
  if (heading === undefined) {
    const label = monthOfYear.format(d).replace(/\s*г\.$/, '');
    heading = label.charAt(0).toUpperCase() + label.slice(1);
    monthHeadings.set(key, heading);
  }
  return heading;
}

export function groupRows(rows: Row[], sort: string, now = new Date()): { heading: string; rows: Row[] }[] {
  const groups: { heading: string; rows: Row[] }[] = [];
  for (const r of rows) {
    const heading = sort === 'sender' ? r.fromName || r.fromAddr : dateGroup(r.date, now);
    const last = groups.at(-1);
    if (last && last.heading === heading) last.rows.push(r);
    else groups.push({ heading, rows: [r] });
  }
  return groups;
}

/** Rows a drawn block holds: the rows that one more row makes the window lay out again. */
export const rowsPerBlock = 50;

/** The rows cut into blocks of `size`, in order; the last block holds what is left. */
export function blocksOf<T>(rows: T[], size = rowsPerBlock): T[][] {
  const blocks: T[][] = [];
  for (let i = 0; i < rows.length; i += size) blocks.push(rows.slice(i, i + size));
  return blocks;
}

/** The row height assumed before any row is on the page, in pixels. */
export const rowHeightGuess = 60;

/**
 * How many rows a new list draws at once: those its box shows, one more for a row cut at
 * the bottom, and never fewer than 8 (a box not laid out yet measures 0). Rows below the box
 * follow in the next frames; each row drawn at once that nobody sees delays the first frame.
 */
export function rowsToFill(boxHeight: number, rowHeight: number): number {
  const row = rowHeight > 0 ? rowHeight : rowHeightGuess;
  return Math.max(8, Math.ceil(boxHeight / row) + 1);
}

/** What drawing more rows may take of a frame, in milliseconds, leaving the rest to painting them. */
export const rowStepBudgetMs = 6;

/**
 * How many rows the next step draws, from what the last step cost: as many as the budget
 * holds at the last step's cost per row, moving halfway there from the last number so that
 * one slow frame does not throw the pace off, and always between 2 and 64.
 */
export function nextRowsPerStep(rows: number, drawn: number, tookMs: number, budgetMs = rowStepBudgetMs): number {
  if (drawn <= 0) return rows;
  const perRow = Math.max(tookMs, 0.5) / drawn;
  const fit = budgetMs / perRow;
  return Math.min(64, Math.max(2, Math.round((rows + fit) / 2)));
}

export function rowTime(seconds: number, now = new Date()): string {
  const t = seconds * 1000, today = startOfDay(now);
  if (t >= today) return clockTime.format(t);
  if (t >= today - 86_400_000) return 'вчера';
  return shortDay.format(t);
}

export const moveToasts: Record<string, string> = {
  archive: 'Перемещено в архив', trash: 'Удалено — письмо в корзине', inbox: 'Возвращено во «Входящие»', purge: 'Удалено навсегда',
};

export interface ListAnswer { items: Row[]; total: number }
export interface Timers { set: (f: () => void, ms: number) => unknown; clear: (t: unknown) => void }
const realTimers: Timers = { set: (f, ms) => setTimeout(f, ms), clear: (t) => clearTimeout(t as ReturnType<typeof setTimeout>) };

/** Typing waits this long after the last key before the list is asked again. */
export const searchDelayMs = 180;

/**
 * Keeps the list in step with the list state: a changed key paints its cached list at once,
 * then the list is asked again (after the typing pause when the search text changed), by the
 * letter query or by the search by meaning, together with what `alongside` asks; an answer is
 * used only when it belongs to the latest question and to the key still shown.
 */
export class ListLoader {
  private latest = new LatestOnly();
  private pending: unknown = null;
  private shownKey: string | null = null;
  private lastText: string | null = null;

  constructor(
    private ask: (query: Record<string, unknown>) => Promise<ListAnswer>,
    private paint: (answer: ListAnswer, key: string, fresh: boolean) => void,
    private fail: (e: unknown) => void,
    private timers: Timers = realTimers,
    private askMeaning: (query: Record<string, unknown>) => Promise<Row[]> = async () => [],
    /** What is asked again beside every list: the mailboxes, their counts, the important letters. */
    private alongside: () => void = () => {},
    /** The root's, so that lists seen before are still there when the mail sections are shown again. */
    readonly cache: ListCache = new ListCache(),
  ) {}

  change(state: ListState, loaded: number): void {
    const key = listKey(state);
    const typed = this.lastText !== null && state.text !== this.lastText;
    this.lastText = state.text;
    if (key !== this.shownKey) {
      this.shownKey = key;
      const hit = this.cache.get(key);
      this.paint(hit ?? { items: [], total: 0 }, key, false);
    }
    if (this.pending !== null) this.timers.clear(this.pending);
    this.pending = null;
    this.latest.cancel();
    if (typed) this.pending = this.timers.set(() => { this.pending = null; this.reload(state, loaded); }, searchDelayMs);
    else this.reload(state, loaded);
  }

  reload(state: ListState, loaded: number): Promise<void> {
    const key = listKey(state);
    // The companions (counts, drafts, proposals) are asked once the rows are in: asked with
    // them, they shared the store and the page's frames with the list the user waits for.
    const listed = this.latest.run(
      () => (searchesByMeaning(state) ? this.askMeaning(meaningQuery(state)).then(meaningAnswer)
        : this.ask(buildQuery(state, Math.max(cacheRows, loaded)))),
      (answer) => {
        if (key !== this.shownKey) return;
        const list = { items: answer?.items ?? [], total: answer?.total ?? 0 };
        this.cache.put(key, list.items, list.total);
        this.paint(list, key, true);
      },
      (e) => { if (key === this.shownKey) this.fail(e); },
    );
    void listed.finally(() => this.alongside());
    return listed;
  }
}

/** What the flow asks the composer for; the root view routes it to the quick composer. */
export interface ComposeRequest {
  mode: 'new' | 'reply' | 'reply_all' | 'forward';
  source: Letter | null;
  prefill: string;
  files: unknown[];
  /** "<accountId>|<shared address>" when replying from a shared mailbox, else null. */
  from: string | null;
  /** Fields a mailto link or another view brings for a new letter. */
  fields?: { to: string; cc: string; subject: string };
  /** The open conversation of the source, for the writer's summary and facts. */
  thread?: Letter[];
}

/** A drill-down asked by another view: letters of a sender, a day or the important ones. */
export interface DrillRequest { view: string; sender?: string | Person | null; filter?: string; day?: number; important?: boolean; focus?: unknown }

/** The root view hands the mail sections what other places asked of them. */
export type MailRequest = { open: number } | { drill: DrillRequest };

export const dayLength = 86_400;

export function dayDrill(day: number): Drill {
  const label = new Date(day * 1000).toLocaleDateString('ru-RU', { weekday: 'short', day: 'numeric', month: 'long' });
  return { label: 'Письма за ' + label, dateFrom: day, dateTo: day + dayLength };
}

/** "> " before every line of a selection, then a blank line: the start of a reply that quotes it. */
export const quotedReply = (selection: string): string => selection.split('\n').map((l) => '> ' + l).join('\n') + '\n\n';

export const missingLetterText = 'Этого письма нет в почте на этом устройстве: ящик не подключён здесь, письмо удалено или ещё не загрузилось';

/** How the open letters are asked again, without marking anything read. */
export interface OpenAsk { thread: (accountId: string, key: string) => Promise<Letter[] | null>; message: (id: number) => Promise<Letter> }

/**
 * The open letters once the grouping switch has turned: grouped, the whole conversation of
 * the selected letter, selected at its newest letter (the row a grouped list shows for it);
 * ungrouped, the selected letter alone.
 */
export async function regroupOpen(open: Letter[], selected: number, threads: boolean, ask: OpenAsk): Promise<{ open: Letter[]; selected: number }> {
  const letter = open.find((m) => m.id === selected);
  if (!threads) return { open: [letter ?? (await ask.message(selected))], selected };
  const base = letter ?? open.at(-1) ?? (await ask.message(selected));
  const thread = (await ask.thread(base.accountId, base.threadKey ?? '')) ?? [];
  const shown = thread.length ? thread : [base];
  return { open: shown, selected: shown.at(-1)!.id };
}

/** A letter as a card for a chat: who wrote it, when, and the start of its text. */
export interface MailCard { subject: string; from: string; date: number; snippet: string; messageId: string }
export const shareSnippetLength = 280;
export function shareCard(m: Letter): MailCard {
  const text = (m.bodyText || m.snippet || '').replace(/\s+/g, ' ').trim();
  return { subject: m.subject, from: m.fromName || m.fromAddr, date: m.date, snippet: text.slice(0, shareSnippetLength), messageId: m.messageId ?? '' };
}
