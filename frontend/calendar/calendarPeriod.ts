// Which stretch of days the calendar shows: the view kinds, the week start, the loading
// range, stepping back and forth, the title and the month grid's days. Dates are local;
// what happens inside a day (events, layout) is calendarEvents.ts.

export type ViewKind = 'day' | 'week' | 'month' | 'quarter' | 'year';

export const viewKinds: readonly { kind: ViewKind; label: string }[] = [
  { kind: 'day', label: 'День' },
  { kind: 'week', label: 'Неделя' },
  { kind: 'month', label: 'Месяц' },
  { kind: 'quarter', label: 'Квартал' },
  { kind: 'year', label: 'Год' },
];

/** The phone has no room for the small months of a quarter or a year. */
export const offeredKinds = (phone: boolean) => (phone ? viewKinds.slice(0, 3) : viewKinds);

export const narrowWidth = 720;

export function isViewKind(v: unknown): v is ViewKind {
  return viewKinds.some((k) => k.kind === v);
}

/** The stored kind, else the day on a narrow window and the week otherwise; the phone turns quarter and year into month. */
export function startKind(stored: string | null, width: number, phone: boolean): ViewKind {
  const kind: ViewKind = isViewKind(stored) ? stored : width < narrowWidth ? 'day' : 'week';
  return phoneKind(kind, phone);
}

export const phoneKind = (kind: ViewKind, phone: boolean): ViewKind =>
  phone && (kind === 'quarter' || kind === 'year') ? 'month' : kind;

// Days are stepped through the calendar fields, not by 86,400 seconds, so that a clock change stays a whole day.
export const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());
export const addDays = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);
const firstOfMonth = (y: number, m: number) => new Date(y, m, 1);

/** Weeks begin on Monday. */
export const weekStart = (d: Date) => addDays(d, -((d.getDay() + 6) % 7));

export const sameDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

const quarterFirstMonth = (d: Date) => Math.floor(d.getMonth() / 3) * 3;

/** [from, to) of what the view loads. */
export function viewRange(kind: ViewKind, anchor: Date, phone = false): [Date, Date] {
  const y = anchor.getFullYear();
  switch (kind) {
    case 'day': {
      // The phone's day view has a strip of the week's days above it.
      if (phone) return [weekStart(anchor), addDays(weekStart(anchor), 7)];
      const day = startOfDay(anchor);
      return [day, addDays(day, 1)];
    }
    case 'week': return [weekStart(anchor), addDays(weekStart(anchor), 7)];
    case 'month': {
      const from = weekStart(firstOfMonth(y, anchor.getMonth()));
      return [from, addDays(from, 42)];
    }
    case 'quarter': {
      const q = quarterFirstMonth(anchor);
      return [weekStart(firstOfMonth(y, q)), new Date(y, q + 3, 8)];
    }
    case 'year': return [new Date(y, 0, 1), new Date(y + 1, 0, 8)];
  }
}

export const unixSeconds = (d: Date) => Math.floor(d.getTime() / 1000);

/** The anchor one step back (-1) or forward (+1). */
export function stepAnchor(kind: ViewKind, anchor: Date, dir: 1 | -1): Date {
  const y = anchor.getFullYear();
  switch (kind) {
    case 'day': return addDays(anchor, dir);
    case 'week': return addDays(anchor, 7 * dir);
    case 'month': return firstOfMonth(y, anchor.getMonth() + dir);
    case 'quarter': return firstOfMonth(y, quarterFirstMonth(anchor) + 3 * dir);
    case 'year': return new Date(y + dir, 0, 1);
  }
}

const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
const withoutYearMark = (s: string) => s.replace(/\s*г\.$/, '');
const ru = (d: Date, o: Intl.DateTimeFormatOptions) => d.toLocaleDateString('ru-RU', o);

export function viewTitle(kind: ViewKind, anchor: Date, phone = false): string {
  switch (kind) {
    case 'day':
      return capital(phone
        ? ru(anchor, { weekday: 'short', day: 'numeric', month: 'long' })
        : withoutYearMark(ru(anchor, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' })));
    case 'week': return capital(withoutYearMark(ru(addDays(weekStart(anchor), 3), { month: 'long', year: 'numeric' })));
    case 'month': return capital(withoutYearMark(ru(anchor, { month: 'long', year: 'numeric' })));
    case 'quarter': return `${quarterFirstMonth(anchor) / 3 + 1} квартал ${anchor.getFullYear()}`;
    case 'year': return String(anchor.getFullYear());
  }
}

export const monthNames = ['Январь', 'Февраль', 'Март', 'Апрель', 'Май', 'Июнь', 'Июль', 'Август', 'Сентябрь', 'Октябрь', 'Ноябрь', 'Декабрь'];
export const weekdayHeads = ['пн', 'вт', 'ср', 'чт', 'пт', 'сб', 'вс'];
export const weekdayLetters = ['П', 'В', 'С', 'Ч', 'П', 'С', 'В'];

/** The picker's years: four either side of this one. */
export const pickerYears = (now: Date) => Array.from({ length: 9 }, (_, i) => now.getFullYear() - 4 + i);

/** The 42 days of a month grid: six weeks from the week start of the month's first day. */
export function monthDays(month: Date): Date[] {
  const from = weekStart(firstOfMonth(month.getFullYear(), month.getMonth()));
  return Array.from({ length: 42 }, (_, i) => addDays(from, i));
}

/** The first days of the small months of a quarter (three) or a year (twelve). */
export function smallMonths(kind: 'quarter' | 'year', anchor: Date): Date[] {
  const y = anchor.getFullYear();
  return kind === 'year'
    ? Array.from({ length: 12 }, (_, m) => firstOfMonth(y, m))
    : Array.from({ length: 3 }, (_, i) => firstOfMonth(y, quarterFirstMonth(anchor) + i));
}

/** The seven days of the anchor's week. */
export const weekDays = (anchor: Date) => Array.from({ length: 7 }, (_, i) => addDays(weekStart(anchor), i));
