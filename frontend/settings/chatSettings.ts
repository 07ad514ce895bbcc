// The words and checks of the chat and server settings: a mailbox's chat state word and
// line, the identity card's texts and questions, the server address as it may be saved and
// the line a server check shows. Pure functions over what `chat_status`, `chat_identity`
// and `chat_check_service` answer; the views call the back end.

import { errorText } from '../client/commandError';
import { isWorkMailbox } from './mailboxLinks';

export interface ChatStatus {
  accountId: string;
  email: string;
  state: string;
  org: string;
  server: string;
  error: string;
  note: string;
  awaitingCode: boolean;
  codeFrom?: string;
  codeManual: boolean;
}

export interface ChatIdentity {
  linked: string[];
  others: string[];
  split: boolean;
}

export interface ServiceCheck {
  serverName: string;
  ms: number;
  dev: boolean;
}

const stateWords: Record<string, string> = {
  online: 'на связи',
  connecting: 'подключаюсь…',
  offline: 'нет связи — повторяю',
  relogin: 'не подключились',
  off: 'отключены',
  none: 'чатов нет',
};

/** Whether the mailbox has a chat account signed in, reachable or not. */
export const isSignedIn = (s: ChatStatus): boolean => s.state === 'online' || s.state === 'offline';

/** A sign-in that waits for its code to be typed rather than picked from the mail. */
export const waitsForTypedCode = (s: ChatStatus): boolean => s.state === 'connecting' && s.awaitingCode && s.codeManual;

/** The word on the right of a mailbox's row. */
export const stateWord = (s: ChatStatus): string => (waitsForTypedCode(s) ? 'ждёт код' : stateWords[s.state] ?? s.state);

/** The line under the address: progress, where the account lives, or what went wrong. */
export function stateLine(s: ChatStatus): string {
  if (s.state === 'connecting') return s.note || 'подключаюсь…';
  if (isSignedIn(s)) return (isWorkMailbox(s.org) ? 'пространство «' + s.org + '»' : 'личный ящик') + ' · ' + s.server;
  return s.error || stateWords[s.state] || s.state;
}

export const connectTitle = (s: ChatStatus): string => (s.state === 'none' ? 'Проверить ещё раз' : 'Подключить');

export const disconnectQuestion = (email: string): string =>
  'Отключить чаты ящика ' + email + ' на этом устройстве? Сам он больше не подключится. ' +
  'Переписка останется на сервере — подключите снова, и она вернётся.';

export const splitQuestion =
  'Разделить ящики? Для коллег это снова станут два разных человека: две строки в «Людях», отдельные чаты, ' +
  'приглашение на встречу на один адрес не пустит с другого.';

/** The identity card: the headline, the reason under it and which buttons it offers. */
export function identityCard(id: ChatIdentity): { title: string; reason: string; split: boolean; join: boolean; link: boolean; unlinked: string } {
  const unlinked = id.linked.length > 1 && id.others.length ? 'Не связаны: ' + id.others.join(', ') : '';
  if (id.linked.length > 1) {
    return { title: 'Один человек: ' + id.linked.join(' + '), reason: '', split: true, join: false, link: unlinked !== '', unlinked };
  }
  if (id.split) return { title: 'Ящики — разные люди', reason: 'Вы разделили ящики — для коллег это разные люди', split: false, join: true, link: false, unlinked };
  if (id.others.length > 1) {
    return {
      title: 'Ящики — разные люди',
      reason: 'Ящики разных организаций (или «Персональное») сами не связываются — коллеги видят только адрес своей организации',
      split: false, join: false, link: true, unlinked,
    };
  }
  return { title: 'Ящики — разные люди', reason: 'Связать не удалось — ящики на разных серверах', split: false, join: false, link: false, unlinked };
}

/**
 * The question before linking every address into one person: per organisation, the
 * addresses its colleagues would newly see.
 */
export function linkQuestion(id: ChatIdentity, statuses: ChatStatus[]): string {
  const all = [...id.linked, ...id.others.filter((a) => !id.linked.includes(a))];
  const orgOf = (address: string) => statuses.find((s) => s.email === address)?.org || 'без организации';
  const orgs = [...new Set(all.map(orgOf))];
  const parts = orgs.map((org) => '«' + org + '»: ' + all.filter((a) => orgOf(a) !== org).join(', '));
  return 'Связать ' + all.join(', ') + ' в одного человека? Коллеги каждой организации увидят и другие ваши адреса (' +
    parts.join('; ') + '), чаты с вами сведутся в одну строку, а приглашение на встречу на любой адрес будет пускать с любого. ' +
    'Разделить можно в любой момент.';
}

/** Whether the text is the six digits of a login code. */
export const isLoginCode = (code: string): boolean => /^\d{6}$/.test(code.trim());

/** The line above the code field: which letter to look for. */
export function codeLetterLine(s: ChatStatus): string {
  return 'Письмо' + (s.codeFrom ? ' от ' + s.codeFrom : '') + ' на ' + s.email + ', тема «Код входа в чаты Ворна: …». ' +
    (s.codeManual ? 'Проверьте «Спам» и другие папки этого ящика.' : 'Обычно приложение находит его само — за полминуты.');
}

/** The address as it is saved: trimmed, no trailing slashes; refused without a scheme and host. */
export function serverAddress(typed: string): { address: string } | { error: string } {
  const address = typed.trim().replace(/\/+$/, '');
  if (!/^https?:\/\/[^/\s]+/i.test(address)) return { error: 'адрес начинается с https://' };
  return { address };
}

export const checkingLine = 'Проверяю связь с сервером…';

export const serverAnswers = (c: ServiceCheck): string => 'Сервер отвечает · ' + c.serverName + ' · ' + c.ms + ' мс';

export const devModeLine =
  'Сервер в режиме разработки: коды входа не отправляются письмом. Для работы с людьми так оставлять нельзя.';

export const serverSilent = (e: unknown): string => 'Сервер не отвечает: ' + errorText(e);

export const savedLine =
  'Сохранено. Ящики подключаются к этому серверу — коды подтверждения приходят на почту, приложение забирает их само. ' +
  'Состояние ящиков — в разделе «Чаты».';

/** "<address> — <service> · <org>" for a mailbox connected to a server, else that it is not. */
export function mailboxServerLine(email: string, org: { connected?: boolean; service?: string; org?: string } | undefined): string {
  if (!org?.connected) return email + ' — не подключён к серверу «Ворны»';
  return email + ' — ' + (org.service ?? '') + ' · ' + (org.org || 'организация');
}
