// The texts of the problem report dialog: what it says about the previous run's crash
// or unclean end, and what became of a report. Sending is the back end's `report_send`.

export interface CrashMarker { kind: string; version: string; at: number | null }
export interface ReportAnswer { sent: boolean; id?: string; why?: string; file?: string; support?: string }

/** Day, full month name, hours and minutes, as Russian readers write them. */
export function reportDate(at: number): string {
  return new Date(at * 1000).toLocaleString('ru-RU', { day: 'numeric', month: 'long', hour: '2-digit', minute: '2-digit' });
}

export function asCrash(v: unknown): CrashMarker | null {
  const o = v as Partial<CrashMarker> | null;
  if (!o || typeof o !== 'object') return null;
  return { kind: String(o.kind ?? ''), version: String(o.version ?? ''), at: typeof o.at === 'number' ? o.at : null };
}

export function crashTitle(c: CrashMarker): string {
  return c.kind === 'crash' ? 'В прошлый раз произошёл сбой' : 'Прошлый сеанс завершился неожиданно';
}

export function crashText(c: CrashMarker): string {
  const when = c.at ? reportDate(c.at) : '';
  const what = c.kind === 'crash'
    ? (when ? ', ' + when : '') + ': в приложении произошла ошибка.'
    : ': приложение закрылось, не завершив работу' + (when ? ` (запущено ${when})` : '') + '.';
  return `Версия ${c.version}${what} Отчёт поможет найти и исправить причину.`;
}

/** The lines shown once the report went out or was saved. */
export function answerLines(a: ReportAnswer): { title: string; text: string; file?: string; after?: string } {
  if (a.sent) {
    return { title: 'Отчёт отправлен',
      text: 'Спасибо! Отчёт ушёл администратору вашей организации' + (a.id ? ` (номер ${a.id})` : '')
        + '. Если понадобится уточнить, с вами свяжутся.' };
  }
  return { title: 'Отчёт сохранён',
    text: 'Сервер «Ворны» сейчас не принял отчёт' + (a.why ? ` (${a.why})` : '') + ', поэтому он сохранён файлом в «Загрузки»:',
    file: a.file ?? '',
    after: `Отправьте этот файл письмом на ${a.support ?? ''} — папка уже открыта.` };
}
