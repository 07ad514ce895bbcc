// How a draft reads in the drafts list: its time, its kind and a short preview of the
// text without tags, quoted history or signature.

const modeNames: Record<string, string> = { new: 'Новое', reply: 'Ответ', reply_all: 'Ответ всем', forward: 'Пересылка' };
const shortMonths = ['янв', 'фев', 'мар', 'апр', 'мая', 'июн', 'июл', 'авг', 'сен', 'окт', 'ноя', 'дек'];

export function draftMode(mode: string): string {
  return modeNames[mode] ?? modeNames.new;
}

export function draftTime(unixSeconds: number, now: Date): string {
  const d = new Date(unixSeconds * 1000);
  const sameDay = (a: Date, b: Date) => a.toDateString() === b.toDateString();
  if (sameDay(d, now)) return String(d.getHours()).padStart(2, '0') + ':' + String(d.getMinutes()).padStart(2, '0');
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (sameDay(d, yesterday)) return 'вчера';
  return d.getDate() + ' ' + shortMonths[d.getMonth()];
}

export function draftPreview(payload: string): string {
  let text = '';
  try {
    const p = JSON.parse(payload) as { html?: string | null; out?: { body?: string } };
    text = p.html ? p.html.replace(/<[^>]*>/g, ' ') : p.out?.body ?? '';
  } catch {
    return '';
  }
  const signature = text.search(/(^|\n)-- ?(\n|$)/);
  if (signature >= 0) text = text.slice(0, signature);
  const quote = text.indexOf('пишет:');
  if (quote >= 0) text = text.slice(0, quote);
  text = text.replace(/\s+/g, ' ').trim();
  return text.length > 120 ? text.slice(0, 120) : text;
}
