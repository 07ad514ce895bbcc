// The strip of days beside long lists: labels and age colours of each day, and finding
// or scrolling to the day in view. Dates are "YYYY-MM-DD" keys in local time.

import { dateKey } from './russianDates';

const shortWeekdays = ['Вс', 'Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб'];
const shortMonths = ['янв', 'фев', 'мар', 'апр', 'мая', 'июн', 'июл', 'авг', 'сен', 'окт', 'ноя', 'дек'];

function dateOf(key: string): Date {
  const [y, m, d] = key.split('-').map(Number);
  return new Date(y, m - 1, d);
}

function daysBefore(key: string, today: Date): number {
  const t = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  return Math.round((t.getTime() - dateOf(key).getTime()) / 86_400_000);
}

export function dayShortLabel(key: string, today: Date): string {
  const age = daysBefore(key, today);
  if (age === 0) return 'Сег';
  if (age === 1) return 'Вч';
  return shortWeekdays[dateOf(key).getDay()];
}

export function dayLongLabel(key: string, today: Date): string {
  const age = daysBefore(key, today);
  if (age === 0) return 'Сегодня';
  if (age === 1) return 'Вчера';
  const d = dateOf(key);
  return shortWeekdays[d.getDay()] + ' ' + d.getDate();
}

/** The day and the short month, as in "5 мар". */
export function dayWithMonth(key: string): string {
  const d = dateOf(key);
  return d.getDate() + ' ' + shortMonths[d.getMonth()];
}

export function dayTooltip(key: string, n: number, today: Date): string {
  return dayLongLabel(key, today) + ', ' + dayWithMonth(key) + ' · ' + n;
}

/** One entry per local day of the given moments (Unix seconds), in the order they come. */
export function countDays(seconds: number[]): { key: string; n: number }[] {
  const days = new Map<string, number>();
  for (const s of seconds) {
    const key = dateKey(new Date(s * 1000));
    days.set(key, (days.get(key) ?? 0) + 1);
  }
  return [...days].map(([key, n]) => ({ key, n }));
}

export const dayColour = (key: string, today: Date): string => ageColour(daysBefore(key, today));

/** The colour of a day that many days back: today teal, then blue, violet, pink, amber, grey. */
export function ageColour(age: number): string {
  if (age <= 0) return 'var(--c-teal)';
  if (age === 1) return 'var(--c-blue)';
  if (age < 7) return 'var(--c-violet)';
  if (age < 14) return 'var(--c-pink)';
  if (age < 31) return 'var(--c-amber)';
  return 'var(--c-grey)';
}

export const dayCount = (n: number) => (n > 99 ? '99+' : String(n));

/** Scrolls `list` so that the element of that day sits 34 pixels below its top. */
export function scrollToDay(list: HTMLElement, key: string): void {
  const el = list.querySelector<HTMLElement>(`[data-day="${key}"]`);
  if (!el) return;
  const top = el.getBoundingClientRect().top - list.getBoundingClientRect().top + list.scrollTop - 34;
  list.scrollTo({ top, behavior: 'smooth' });
}

/**
 * The day in view: the first day element whose bottom lies more than 36 pixels below the list's top.
 * The elements stand one below the other, so it is found by halving: this runs on every scrolled
 * frame, and measuring each of a few thousand rows from the top took a frame of its own.
 */
export function dayInView(list: HTMLElement): string | null {
  const top = list.getBoundingClientRect().top;
  const days = list.querySelectorAll<HTMLElement>('[data-day]');
  let low = 0, high = days.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (days[mid].getBoundingClientRect().bottom - top > 36) high = mid;
    else low = mid + 1;
  }
  return low < days.length ? days[low].dataset.day ?? null : null;
}

export const todayKey = () => dateKey(new Date());
