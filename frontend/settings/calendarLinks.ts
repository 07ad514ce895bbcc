// The words and choices of the calendar settings: the link's state line, the tone of its
// status, the connect form's label and hint per mailbox, the flags a calendar choice sends.
// Pure functions over the records `caldav_links` and `chat_status` answer; the view calls
// the back end.

import { serviceInfo } from './mailboxAddress';
import { isWorkMailbox, syncMoment } from './mailboxLinks';

export interface LinkedCalendar {
  href: string;
  name: string;
  color: string;
  enabled: boolean;
  isDefault: boolean;
}

export interface CalendarLink {
  accountId: string;
  lastSync: number;
  status: string;
  calendars: LinkedCalendar[];
}

/** "подключён · синхр. 5 мар, 14:05". */
export const linkedLine = (lastSync: number): string => 'подключён · синхр. ' + syncMoment(lastSync);

/**
 * The calendar's colour as the server reported it, when it is a hex colour; a server's
 * text must not bring its own style (a `url(…)` would fetch from anywhere).
 */
export const calendarColour = (colour: string): string | null => (/^#[0-9a-f]{3,8}$/i.test(colour.trim()) ? colour.trim() : null);

/** A passing network failure is retried by itself, so it reads as a warning, not an error. */
export const statusTone = (status: string): 'warn' | 'error' => (status.startsWith('временно') ? 'warn' : 'error');

/** What a calendar's check box sends: the new shown flag, the default flag as it is. */
export const shownChoice = (c: LinkedCalendar) => ({ enabled: !c.enabled, isDefault: c.isDefault });
/** What a calendar's radio sends: new meetings go only to a calendar that is shown. */
export const defaultChoice = () => ({ enabled: true, isDefault: true });

export const syncDoneText = (n: unknown) => 'Готово: событий с сервера — ' + (Number(n) || 0) + '.';

export const disconnectQuestion = (address: string) =>
  'Отключить календарь от ' + address + '? Встречи, пришедшие только из календаря, уберутся; письма, свои встречи и задачи останутся.';

export const gmailNote = 'Календарь Google подключается через вход Google (OAuth) — появится вместе со входом в Gmail через браузер.';

export const passwordLabel = (provider: string) => (provider === 'custom' ? 'Пароль' : 'Пароль приложения для календаря');
export const passwordPlaceholder = (provider: string) => (provider === 'custom' ? 'пароль ящика или приложения' : '16 символов');

export interface ConnectHint {
  text: string;
  /** The provider's page where the application password is made. */
  page?: string;
}

export function connectHint(provider: string, chatOrg: string | undefined | null): ConnectHint {
  if (provider === 'yandex') {
    return {
      text: 'Нужен отдельный пароль приложения с типом «Календарь CalDAV» — пароль для почты не подойдёт.',
      page: serviceInfo('yandex').passwordsPage,
    };
  }
  if (provider === 'mailru') {
    return {
      text: 'Нужен пароль для внешнего приложения с доступом к календарю — обычный пароль ящика не подойдёт.',
      page: serviceInfo('mailru').passwordsPage,
    };
  }
  if (isWorkMailbox(chatOrg)) return { text: 'Рабочий ящик: адрес календаря настроен организацией — нужен только пароль вашего ящика.' };
  return { text: 'Свой почтовый сервер: адрес календаря берётся из настроек ящика; если его там нет — укажите адрес CalDAV.' };
}
