// Reading dates and times as people type them in Russian ("завтра", "в пятницу",
// "05.03", "3 дня", "полдень"), and the plural rule every count in the page follows.
// Dates are local "YYYY-MM-DD" texts, times "HH:MM". Pure functions: no clock of their own.

/** Forms for 1, for 2–4 and for 5–20: "письмо", "письма", "писем". */
export function plural(n: number, forms: readonly [string, string, string]): string {
  const abs = Math.abs(Math.trunc(n));
  const last2 = abs % 100;
  const last = abs % 10;
  if (last === 1 && last2 !== 11) return forms[0];
  if (last >= 2 && last <= 4 && (last2 < 12 || last2 > 14)) return forms[1];
  return forms[2];
}

export const letterForms = ['письмо', 'письма', 'писем'] as const;

/** Russian digit grouping: 12 345. */
export function groupDigits(n: number): string {
  return new Intl.NumberFormat('ru-RU').format(n);
}

const pad = (n: number) => String(n).padStart(2, '0');
export function dateKey(d: Date): string {
  return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
}

export const clockKey = (d: Date): string => pad(d.getHours()) + ':' + pad(d.getMinutes());

function addDays(d: Date, n: number): Date {
  const r = new Date(d.getFullYear(), d.getMonth(), d.getDate());
  r.setDate(r.getDate() + n);
  return r;
}

/** Monday = 1 … Sunday = 7 as JavaScript's getDay numbers (Sunday 0). */
const weekdays: Record<string, number> = {
  'пн': 1, 'понедельник': 1, 'вт': 2, 'вторник': 2, 'ср': 3, 'среда': 3, 'среду': 3, 'чт': 4, 'четверг': 4,
  'пт': 5, 'пятница': 5, 'пятницу': 5, 'сб': 6, 'суббота': 6, 'субботу': 6, 'вс': 0, 'воскресенье': 0,
};
const monthStems = ['янв', 'фев', 'мар', 'апр', 'мая', 'июн', 'июл', 'авг', 'сен', 'окт', 'ноя', 'дек'];

function monthOfWord(word: string): number | null {
  const i = monthStems.findIndex((s) => word.startsWith(s));
  if (i >= 0) return i + 1;
  // "май" in the nominative is May too.
  return word.startsWith('май') ? 5 : null;
}

function realDate(y: number, m: number, d: number): string | null {
  if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1900 || y > 2200) return null;
  const date = new Date(y, m - 1, d);
  if (date.getFullYear() !== y || date.getMonth() !== m - 1 || date.getDate() !== d) return null;
  return dateKey(date);
}

const dayMs = 86_400_000;
function withoutYear(today: Date, m: number, d: number): string | null {
  const year = today.getFullYear();
  const thisYear = realDate(year, m, d);
  if (thisYear === null) return realDate(year + 1, m, d);
  const start = new Date(today.getFullYear(), today.getMonth(), today.getDate()).getTime();
  const candidate = new Date(year, m - 1, d).getTime();
  // A date more than a month behind is meant for the coming year ("05.01" typed in February).
  return start - candidate > 31 * dayMs ? realDate(year + 1, m, d) : thisYear;
}

function yearOf(text: string | undefined): number | null {
  if (!text) return null;
  return text.length === 2 ? 2000 + Number(text) : Number(text);
}

function dayMonthYear(today: Date, d: string, m: number, y: string | undefined): string | null {
  const year = yearOf(y);
  return year === null ? withoutYear(today, m, Number(d)) : realDate(year, m, Number(d));
}

export function parseRussianDate(input: string, today: Date): string | null {
  const t = input.trim().toLowerCase().replace(/ё/g, 'е').replace(/\s+/g, ' ');
  if (!t) return null;
  const relative: Record<string, number> = { 'сегодня': 0, 'завтра': 1, 'послезавтра': 2 };
  if (t in relative) return dateKey(addDays(today, relative[t]));
  let m = /^\+(\d{1,3})$/.exec(t);
  if (m) return dateKey(addDays(today, Number(m[1])));
  m = /^(?:(?:в|во|к) )?([а-я]+)\.?$/.exec(t);
  if (m && m[1] in weekdays) {
    const target = weekdays[m[1]];
    let ahead = (target - today.getDay() + 7) % 7;
    if (ahead === 0) ahead = 7;
    return dateKey(addDays(today, ahead));
  }
  m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t);
  if (m) return realDate(Number(m[1]), Number(m[2]), Number(m[3]));
  m = /^(\d{1,2})[./ -](\d{1,2})(?:[./ -](\d{4}|\d{2}))?\.?$/.exec(t);
  if (m) return dayMonthYear(today, m[1], Number(m[2]), m[3]);
  m = /^(\d{1,2}) ([а-я]+)\.?(?: (\d{4}))?$/.exec(t);
  if (m) {
    const month = monthOfWord(m[2]);
    return month === null ? null : dayMonthYear(today, m[1], month, m[3]);
  }
  m = /^(\d{2})(\d{2})(\d{4}|\d{2})?$/.exec(t);
  if (m) return dayMonthYear(today, m[1], Number(m[2]), m[3]);
  return null;
}

export function parseRussianTime(input: string): string | null {
  let t = input.trim().toLowerCase().replace(/\s+/g, ' ');
  if (t === 'полдень') return '12:00';
  if (t === 'полночь') return '00:00';
  let afternoon = false;
  const part = /\s*(утра|дня|вечера|ночи)$/.exec(t);
  if (part) {
    afternoon = part[1] === 'дня' || part[1] === 'вечера';
    t = t.slice(0, part.index);
  }
  t = t.replace(/\s*(часов|часа|час|ч)\.?$/, '');
  let h: number;
  let min = 0;
  let m = /^(\d{1,2})(?:[:. -](\d{1,2}))?$/.exec(t);
  if (m) {
    h = Number(m[1]);
    if (m[2] !== undefined) min = Number(m[2]);
  } else if ((m = /^(\d{2})(\d{2})$/.exec(t))) {
    h = Number(m[1]);
    min = Number(m[2]);
  } else {
    return null;
  }
  if (afternoon && h < 12) h += 12;
  if (h > 23 || min > 59) return null;
  return pad(h) + ':' + pad(min);
}

export const shortWeekdays = ['вс', 'пн', 'вт', 'ср', 'чт', 'пт', 'сб'];
/** Month names as a date reads them: "5 марта". */
export const months = ['января', 'февраля', 'марта', 'апреля', 'мая', 'июня', 'июля', 'августа', 'сентября', 'октября', 'ноября', 'декабря'];
export const shortMonths = ['янв', 'фев', 'мар', 'апр', 'мая', 'июн', 'июл', 'авг', 'сен', 'окт', 'ноя', 'дек'];

/** "пт, 5 мар, 09:00". */
export function shortMoment(unixSeconds: number): string {
  const d = new Date(unixSeconds * 1000);
  return shortWeekdays[d.getDay()] + ', ' + d.getDate() + ' ' + shortMonths[d.getMonth()] + ', ' + clockKey(d);
}

export function dayAndShortMonth(d: Date, withYear = false): string {
  return d.getDate() + ' ' + shortMonths[d.getMonth()] + (withYear ? ' ' + d.getFullYear() : '');
}

/** "5 мар, 14:05". */
export const dayAndTime = (d: Date): string => dayAndShortMonth(d) + ', ' + clockKey(d);

/** "14:05" for a moment of today, else "5 мар, 14:05". */
export function timeOrDayAndTime(d: Date, now: Date): string {
  return d.toDateString() === now.toDateString() ? clockKey(d) : dayAndTime(d);
}

export interface SendLaterChoice {
  label: string;
  at: number;
}

/** The quick choices of the send-later menu at `now` (seconds). */
export function sendLaterChoices(now: number): SendLaterChoice[] {
  const current = new Date(now * 1000);
  const at = (daysAhead: number, h: number) => {
    const d = new Date(current.getFullYear(), current.getMonth(), current.getDate() + daysAhead, h, 0, 0, 0);
    return Math.floor(d.getTime() / 1000);
  };
  const choices: SendLaterChoice[] = [{ label: 'Через час', at: now - (now % 60) + 3600 }];
  if (current.getHours() < 17) choices.push({ label: 'Сегодня в 18:00', at: at(0, 18) });
  choices.push({ label: 'Завтра в 9:00', at: at(1, 9) });
  const weekday = current.getDay();
  if (weekday !== 6 && weekday !== 0) {
    const ahead = ((1 - weekday + 7) % 7) || 7;
    choices.push({ label: 'В понедельник в 9:00', at: at(ahead, 9) });
  }
  return choices;
}

/** "сейчас", "через 25 мин", "через 5 ч", "через 3 дн." for a moment still ahead. */
export function dueIn(seconds: number): string {
  if (seconds <= 0) return 'сейчас';
  if (seconds < 3600) return 'через ' + Math.max(1, Math.round(seconds / 60)) + ' мин';
  if (seconds < 48 * 3600) return 'через ' + Math.round(seconds / 3600) + ' ч';
  return 'через ' + Math.round(seconds / 86_400) + ' дн.';
}

const pastDays = new Intl.RelativeTimeFormat('ru', { numeric: 'auto' });

/** "только что", "5 минут назад", "2 часа назад", "вчера", "позавчера", "3 дня назад": the day before is named. */
export function relativePast(seconds: number): string {
  if (seconds < 60) return 'только что';
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return pastDays.format(-minutes, 'minute');
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return pastDays.format(-hours, 'hour');
  return pastDays.format(-Math.floor(hours / 24), 'day');
}

/** "только что", "5 минут назад", "2 часа назад", "3 дня назад". */
export function timeAgo(seconds: number): string {
  if (seconds < 60) return 'только что';
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return minutes + ' ' + plural(minutes, ['минуту', 'минуты', 'минут']) + ' назад';
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return hours + ' ' + plural(hours, ['час', 'часа', 'часов']) + ' назад';
  const days = Math.floor(hours / 24);
  return days + ' ' + plural(days, ['день', 'дня', 'дней']) + ' назад';
}
