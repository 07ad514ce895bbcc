// The words and choices of the contacts settings: a book's state, source and breakdown
// lines, what the dossier switch answered, which connect form a mailbox gets and its
// hints, and the check a vCard file passes before it is read. Pure functions over the
// records `book_links` and `chat_status` answer; the view calls the back end.

import { serviceInfo } from './mailboxAddress';
import { syncMoment } from './mailboxLinks';

export interface BookLink {
  accountId: string;
  kind: 'carddav' | 'vcf';
  url: string;
  count: number;
  lastSync: number;
  status: string;
  /** Addresses that are employees in the organisation directory. */
  inDirectory: number;
  /** The user's own contacts. */
  own: number;
  ownInDossier: number;
  toDossier: boolean;
  work: boolean;
}

export const lead =
  'Личная книга контактов ящика подсказывает адреса в поле «Кому», имена в письмах и пополняет досье. У каждого ящика своя книга — её подключает владелец ящика.';

/** "120 адр. · обн. 5 мар, 14:05", or "· из файла" for a book loaded from a file. */
export const stateLine = (link: BookLink): string =>
  link.count + ' адр. · ' + (link.kind === 'vcf' ? 'из файла' : 'обн. ' + syncMoment(link.lastSync));

export const sourceLine = (link: BookLink): string =>
  link.kind === 'vcf'
    ? 'Загружено из файла .vcf. Новый файл заменяет прежний.'
    : 'CardDAV · ' + link.url + ' · обновляется раз в 6 часов и по кнопке.';

/** Where the book's addresses went: colleagues, the user's contacts and the user's own addresses. */
export function breakdown(link: BookLink): string[] {
  let line = 'В книге ' + link.count + ' адр.: ';
  if (link.inDirectory > 0) line += link.inDirectory + ' — сотрудники из справочника организации (в досье как сотрудники), ';
  line += link.own + ' — ваши контакты';
  if (link.own > 0) {
    line += ': в досье ' + link.ownInDossier;
    const rest = link.own - link.ownInDossier;
    if (rest > 0) {
      line += ', остальные ' + rest + ' — ' + (link.toDossier
        ? 'служебные адреса (рассылки, роботы), второй адрес уже известного человека или убранные вами из досье'
        : 'в «Предлагаемых»');
    }
  }
  const lines = [line + '.'];
  const mine = link.count - link.inDirectory - link.own;
  if (mine > 0) lines.push('Ещё ' + mine + ' — ваши собственные адреса.');
  return lines;
}

export const dossierSwitch = 'Все контакты книги — в досье ящика';
export const dossierHint =
  'Книга рабочего ящика большая, поэтому по умолчанию остаётся в подсказках «Кому» и «Предлагаемых»; книга личного ящика сразу попадает в досье. Люди, которых вы убрали из досье вручную, при обновлении книги не возвращаются.';

/** What the dossier switch says once the back end has answered how many it added. */
export function dossierResult(on: boolean, added: unknown): string {
  if (!on) return 'Контакты книги убраны из досье — они остаются в подсказках «Кому», поиске и «Предлагаемых».';
  const n = Number(added) || 0;
  return n > 0 ? 'В досье добавлено: ' + n + '.' : 'Включено: новые контакты книги будут попадать в досье.';
}

export const syncDoneText = (n: unknown) => 'Готово: адресов в книге — ' + (Number(n) || 0) + '.';

export const disconnectQuestion = (address: string) =>
  'Убрать личную книгу контактов ящика ' + address + '? Письма и досье останутся; уйдут только подсказки и имена из этой книги.';

export const workNote = 'Коллеги приходят в подсказки и досье из справочника организации — ничего подключать не нужно. Свои контакты можно добавить отдельно.';

/**
 * How a mailbox without a book connects one: a work mailbox first says its colleagues are
 * there already; Yandex and one's own server speak CardDAV; the rest give a vCard file.
 */
export function connectWay(provider: string, work: boolean, asked: boolean): 'work' | 'carddav' | 'file' {
  if (work && !asked) return 'work';
  return provider === 'yandex' || provider === 'custom' ? 'carddav' : 'file';
}

export const passwordLabel = (provider: string) => (provider === 'custom' ? 'Пароль' : 'Пароль приложения для контактов');
export const passwordPlaceholder = (provider: string) => (provider === 'yandex' ? '16 символов' : 'пароль');

export interface Hint {
  text: string;
  /** The provider's page the hint's link opens, and the link's words. */
  page?: string;
  link?: string;
}

export function carddavHint(provider: string): Hint {
  if (provider === 'yandex') {
    return {
      text: 'Нужен отдельный пароль приложения с типом «Контакты (CardDAV)» — пароль для почты не подойдёт.',
      page: serviceInfo('yandex').passwordsPage, link: 'Создать пароль',
    };
  }
  return { text: 'Адрес книги берётся из адреса календаря в настройках ящика; если его там нет — отметьте «Другой сервер CardDAV» и укажите адрес.' };
}

/** Where the providers without CardDAV let one export the contacts. */
const contactPages: Readonly<Record<string, string>> = {
  mailru: 'https://e.mail.ru/addressbook',
  gmail: 'https://contacts.google.com/',
};

export function exportHint(provider: string): Hint {
  if (provider === 'mailru') {
    return {
      text: 'Выгрузите контакты Mail.ru файлом vCard: «Контакты» → «Ещё» → «Экспорт» → vCard — и загрузите его сюда.',
      page: contactPages.mailru, link: 'Открыть контакты Mail.ru',
    };
  }
  if (provider === 'gmail') {
    return {
      text: 'Выгрузите Google Контакты файлом vCard: «Экспортировать» → «vCard» — и загрузите его сюда.',
      page: contactPages.gmail, link: 'Открыть Google Контакты',
    };
  }
  return { text: 'Загрузите контакты файлом vCard (.vcf) — его умеют выгружать почтовые сервисы, Outlook и телефоны.' };
}

export const vcfTypes = '.vcf,text/vcard,text/x-vcard';

/** A contacts export of more than 20 MB is something else; it is refused before it is read. */
export const maxVcfBytes = 20 * 1024 * 1024;

export const vcfRefusal = (size: number): string | null =>
  size > maxVcfBytes ? 'Файл больше 20 МБ — это не похоже на выгрузку контактов.' : null;
