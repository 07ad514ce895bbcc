// The strip of days beside a list (letters, protocols): the days of the shown rows with
// their counts, the labels and colours by age, and the two scroll rules a list needs —
// bring a day to the top, and tell which day is in view.

export interface DayCount { key: string; n: number }

export const dayKey = (seconds: number): string => {
  const d = new Date(seconds * 1000);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

/** One entry per local day, in the order the rows show them. */
export function countDays(dates: number[]): DayCount[] {
  const days = new Map<string, number>();
  for (const s of dates) {
    const k = dayKey(s);
    days.set(k, (days.get(k) ?? 0) + 1);
  }
  return [...days].map(([key, n]) => ({ key, n }));
}

const dayOf = (key: string) => { const [y, m, d] = key.split('-').map(Number); return new Date(y, m - 1, d); };
const daysAgo = (key: string, now: Date) =>
  Math.round((new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime() - dayOf(key).getTime()) / 86_400_000);
const weekday = (key: string) => {
  const w = dayOf(key).toLocaleDateString('ru-RU', { weekday: 'short' });
  return w.charAt(0).toUpperCase() + w.slice(1);
};

export const shortLabel = (key: string, now = new Date()): string => {
  const ago = daysAgo(key, now);
  return ago === 0 ? 'Сег' : ago === 1 ? 'Вч' : weekday(key);
};
export const longLabel = (key: string, now = new Date()): string => {
  const ago = daysAgo(key, now);
  return ago === 0 ? 'Сегодня' : ago === 1 ? 'Вчера' : `${weekday(key)}, ${dayOf(key).getDate()}`;
};
export const dayAndMonth = (key: string): string => dayOf(key).toLocaleDateString('ru-RU', { day: 'numeric', month: 'short' });
export const countText = (n: number): string => (n > 99 ? '99+' : String(n));

export function ageTone(key: string, now = new Date()): string {
  const ago = daysAgo(key, now);
  if (ago <= 0) return 'teal';
  if (ago === 1) return 'blue';
  if (ago < 7) return 'violet';
  if (ago < 14) return 'pink';
  if (ago < 31) return 'amber';
  return 'grey';
}

/** Picking a day puts its first element this far below the list's top. */
export const dayTopGap = 34;
/** A row counts as in view once its bottom is this far below the list's top. */
export const dayInViewGap = 36;

export function scrollToDay(list: HTMLElement, key: string): void {
  const el = list.querySelector<HTMLElement>(`[data-day="${key}"]`);
  if (!el) return;
  const top = el.getBoundingClientRect().top - list.getBoundingClientRect().top + list.scrollTop - dayTopGap;
  list.scrollTo({ top: Math.max(0, top), behavior: 'smooth' });
}

export function dayInView(list: HTMLElement): string | null {
  const top = list.getBoundingClientRect().top;
  for (const el of list.querySelectorAll<HTMLElement>('[data-day]')) {
    if (el.getBoundingClientRect().bottom - top > dayInViewGap) return el.dataset.day ?? null;
  }
  return null;
}
