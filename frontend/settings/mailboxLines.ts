// The words of the mailbox settings: provider and folder names, the organisation line,
// the folder line with its warnings, the default mail program's text. Pure functions
// over the records the back end answers; the view shows them.

import type { FolderStat } from '../client/folders';
export type { FolderStat };

export const providerNames: Record<string, string> = {
  gmail: 'Gmail', yandex: 'Яндекс', mailru: 'Mail.ru', custom: 'Свой сервер', demo: 'Демо',
};

export const folderRoleNames: Record<string, string> = {
  inbox: 'Входящие', sent: 'Отправленные', archive: 'Архив', trash: 'Корзина', junk: 'Спам',
};

export const chatStateWords: Record<string, string> = {
  online: 'чаты включены', connecting: 'чаты подключаются', offline: 'чаты: нет связи', relogin: 'чаты: нужен вход', off: 'чаты выключены',
};

export interface OrgStatus {
  accountId: string;
  connected?: boolean;
  access?: string;
  org?: string;
  models?: boolean;
  mode?: string;
  ownModels?: boolean;
}

export function organisationLine(org: OrgStatus | undefined, chatState: string | undefined): string {
  const chat = chatStateWords[chatState ?? ''] ?? '';
  if (!org?.connected) return ['Без организации — почта и свои модели', chat].filter(Boolean).join(' · ');
  const parts: string[] = [];
  if (org.access === 'space') parts.push((org.org || 'Организация') + ' · подключён к организации');
  else if (org.access === 'personal') parts.push('«' + (org.org || 'Персональное') + '»');
  else parts.push('гость');
  parts.push(org.models ? 'модели организации' : 'модели организации не настроены');
  if (org.access === 'space') parts.push(org.mode === 'strict' ? 'строгий режим' : org.ownModels ? 'свои модели разрешены' : '');
  parts.push(chat);
  return parts.filter(Boolean).join(' · ');
}

export interface FolderFacts {
  folders: { text: string; title: string }[];
  warnings: string[];
  inboxStored: number;
}

const ru = (n: number) => n.toLocaleString('ru-RU');

export function folderFacts(stats: readonly FolderStat[], demo: boolean): FolderFacts {
  const own = stats.filter((f) => !f.role.startsWith('shared'));
  const inbox = own.find((f) => f.role === 'inbox');
  const warnings: string[] = [];
  if (!demo && !own.some((f) => f.role === 'trash')) {
    warnings.push('Корзина на сервере не найдена — удалённые письма будут недоступны. Проверьте настройки ящика.');
  }
  if (!demo && !own.some((f) => f.role === 'archive')) warnings.push('Папки «Архив» на сервере нет — архивирование вернёт ошибку.');
  return {
    folders: own.map((f) => ({ text: (folderRoleNames[f.role ?? ''] ?? f.name) + ' ' + ru(f.stored), title: 'На сервере: ' + f.name })),
    warnings,
    inboxStored: inbox?.stored ?? 0,
  };
}

export const unreadLine = (unread: number, stored: number) => `${ru(unread)} непрочитанных из ${ru(stored)} во «Входящих»`;

const handlerNames: Record<string, string> = {
  'com.apple.mail': 'Почта (Apple)', 'com.microsoft.outlook': 'Outlook', 'com.readdle.smartemail-mac': 'Spark', 'com.google.chrome': 'Chrome',
};

/** A mail program's id as the user knows it. */
export const handlerName = (id: string) => handlerNames[id.toLowerCase()] ?? id;

export function defaultMailText(isDefault: boolean, current: string): string {
  if (isDefault) return 'Кордант открывает ссылки «написать письмо» с сайтов и из других программ.';
  return 'Ссылки «написать письмо» (mailto:) с сайтов и из других программ будут открывать новое письмо здесь'
    + (current ? ' — сейчас их открывает ' + handlerName(current) : '');
}

/** The owner record as `owner_info` answers it. */
export interface Owner {
  names?: string[];
  addrs?: string[];
  primary?: string;
  accountAddrs?: string[];
  extraAddrs?: string[];
  manualNames?: string;
  about?: string;
  signature?: string;
}

export interface OwnerAddressChip {
  address: string;
  text: string;
  tag: 'ящик' | 'доп.';
  title: string;
}

/** The owner card's address chips: ★ marks the main address, the tag says whether a connected mailbox has it. */
export function ownerAddressChips(owner: Owner): OwnerAddressChip[] {
  return (owner.addrs ?? []).map((address) => {
    const main = address === owner.primary;
    return {
      address,
      text: (main ? '★ ' : '☆ ') + address,
      tag: owner.accountAddrs?.includes(address) ? 'ящик' : 'доп.',
      title: main ? 'Основной адрес' : 'Сделать основным',
    };
  });
}

/** "Подпись: " and the default signature's lines joined by " · "; empty without a signature. */
export function signatureLine(signature: string | undefined): string {
  const lines = (signature ?? '').split('\n').map((l) => l.trim()).filter(Boolean);
  return lines.length ? 'Подпись: ' + lines.join(' · ') : '';
}
