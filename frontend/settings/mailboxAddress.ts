// What the add-mailbox dialog knows about an address before any server is asked: the
// mail services and their hints, the consumer domains that pick a service, the common
// typos in them, the organisation's allowed domains, the note built from the back end's
// domain answer and the checks that stop a connection before it is tried. Pure
// functions; the dialog view calls them and the back end.

export type Service = 'yandex' | 'mailru' | 'gmail' | 'custom';

export interface ServiceInfo {
  id: Service;
  label: string;
  hint: string;
  /** The provider's page where application passwords are made. */
  passwordsPage?: string;
}

export const services: readonly ServiceInfo[] = [
  {
    id: 'yandex', label: 'Яндекс',
    hint: 'Пароль приложения: Яндекс ID → Безопасность → Пароли приложений → Почта. В настройках почты должен быть включён IMAP. Подходит и для почты организации в Яндекс 360.',
    passwordsPage: 'https://id.yandex.ru/security/app-passwords',
  },
  {
    id: 'mailru', label: 'Mail.ru',
    hint: 'Пароль для внешнего приложения: Настройки → Безопасность.',
    passwordsPage: 'https://account.mail.ru/user/2-step-auth/passwords/',
  },
  {
    id: 'gmail', label: 'Gmail',
    hint: 'Нужен пароль приложения (16 букв), а не пароль от аккаунта. Сначала включите двухэтапную аутентификацию, затем создайте пароль приложения. IMAP в Gmail включён всегда.',
    passwordsPage: 'https://myaccount.google.com/apppasswords',
  },
  {
    id: 'custom', label: 'Свой сервер',
    hint: 'Почта организации на её собственном сервере (например, «Ворна»). Обычный пароль от ящика. Серверы найдутся по адресу — проверьте их ниже или впишите те, что сообщил администратор.',
  },
];

export const serviceInfo = (id: Service): ServiceInfo => services.find((s) => s.id === id) ?? services[0];

/** Consumer domains that decide the service as soon as they are typed. */
export const knownDomains: Readonly<Record<string, Service>> = {
  'gmail.com': 'gmail', 'googlemail.com': 'gmail',
  'yandex.ru': 'yandex', 'ya.ru': 'yandex', 'yandex.com': 'yandex',
  'mail.ru': 'mailru', 'inbox.ru': 'mailru', 'list.ru': 'mailru', 'bk.ru': 'mailru', 'internet.ru': 'mailru',
};

/** Misspellings of the three services' main domains and what was meant. */
export const knownTypos: Readonly<Record<string, string>> = {
  'gmai.com': 'gmail.com', 'gmial.com': 'gmail.com', 'gamil.com': 'gmail.com',
  'gmail.co': 'gmail.com', 'gmail.cm': 'gmail.com', 'gmail.ru': 'gmail.com',
  'yandx.ru': 'yandex.ru', 'yadnex.ru': 'yandex.ru', 'yandex.r': 'yandex.ru', 'yandex.ry': 'yandex.ru',
  'mal.ru': 'mail.ru', 'mial.ru': 'mail.ru', 'mail.r': 'mail.ru', 'mail.ry': 'mail.ru',
};

/** The lower-cased part after "@" (empty without one). */
export function domainOf(email: string): string {
  const at = email.lastIndexOf('@');
  return at < 0 ? '' : email.slice(at + 1).trim().toLowerCase();
}

/** A domain worth asking about: it has a dot with something on both sides. */
export const isFullDomain = (domain: string) => /^[^.\s]+(\.[^.\s]+)+$/.test(domain);

/** The address with its misspelt domain corrected, or null when the domain is not a known typo. */
export function typoFix(email: string): string | null {
  const fixed = knownTypos[domainOf(email)];
  if (!fixed) return null;
  return email.slice(0, email.lastIndexOf('@') + 1) + fixed;
}

/** Whether `domain_info` is worth asking: a full domain the tables do not already explain. */
export const worthAsking = (domain: string) => isFullDomain(domain) && !(domain in knownDomains) && !(domain in knownTypos);

/** What `domain_info` answers. */
export interface DomainInfo {
  source?: string;
  provider?: string;
  service?: string;
  password?: boolean;
  /** The organisation's own server, when it has one. */
  vorna?: string | boolean;
  mx?: string[];
}

const mxNames: Record<string, string> = { yandex: 'Яндекс 360', gmail: 'Google Workspace', mailru: 'VK WorkSpace' };
const serviceIds = new Set<string>(services.map((s) => s.id));

/** The note under the address and the service to switch to, from the back end's answer about the domain. */
export function domainNote(domain: string, info: DomainInfo, current: Service): { note: string; switchTo: Service | null } {
  const parts: string[] = [];
  let switchTo: Service | null = null;
  const provider = info.provider ?? '';
  if (info.source === 'mx' && provider && provider !== current) {
    if (serviceIds.has(provider)) switchTo = provider as Service;
    parts.push(`Почта ${domain} — на ${mxNames[provider] ?? provider} (по записи MX): выбран этот сервис.`);
  }
  if (info.source === 'ispdb' && info.service) {
    parts.push(`Почта ${domain} — ${info.service} (по базе почтовых сервисов): серверы подставлены.`);
  }
  if (info.password === false) {
    parts.push(`${info.service || 'Этот сервис'} не принимает пароль по IMAP — подключить его паролем не получится.`);
  }
  if (info.vorna) {
    parts.push('У организации есть сервер «Ворны» — после подключения ящика модели, справочник сотрудников и правила придут сами.');
  }
  if (!switchTo && (info.mx?.length ?? 0) > 0 && provider === 'custom' && current !== 'custom') switchTo = 'custom';
  return { note: parts.join(' '), switchTo };
}

/** The domains an organisation allows: those of the web session and every rule's `onlyDomains`, lower-cased, once each. */
export function allowedDomains(sessionDomains: readonly string[], rules: unknown): string[] {
  const all = [...sessionDomains];
  if (Array.isArray(rules)) {
    for (const rule of rules) {
      const only = (rule as { onlyDomains?: unknown } | null)?.onlyDomains;
      if (Array.isArray(only)) all.push(...only.filter((d): d is string => typeof d === 'string'));
    }
  }
  return [...new Set(all.map((d) => d.trim().toLowerCase()).filter(Boolean))];
}

export const allowedDomainsWarning = (allowed: readonly string[]) =>
  `В вашей организации подключаются только ящики доменов: ${allowed.join(', ')} — так решил администратор.`;

/** The error that disables "Подключить" for an address outside the allowed domains, or ''. */
export function refusedDomain(email: string, allowed: readonly string[]): string {
  const domain = domainOf(email);
  if (!allowed.length || !domain.includes('.') || allowed.includes(domain)) return '';
  return `Ящик домена ${domain} не подключится: в организации разрешены только ${allowed.join(', ')}.`;
}

export interface ServerFields {
  imapHost: string;
  imapPort: number;
  smtpHost: string;
  smtpPort: number;
  caldav: string;
}

export const emptyServers = (): ServerFields => ({ imapHost: '', imapPort: 993, smtpHost: '', smtpPort: 465, caldav: '' });

export const missingServersText = 'Укажите серверы почты: входящая (IMAP) и исходящая (SMTP).';

/** What `discover_servers` answers. */
export interface Discovery {
  servers?: Partial<ServerFields> | null;
  source?: string;
  name?: string;
  password?: boolean;
}

/** The discovered servers as form fields; missing values take the defaults. */
export function serversFrom(found: Discovery): ServerFields {
  const s = found.servers ?? {};
  return {
    imapHost: s.imapHost ?? '', imapPort: Number(s.imapPort) || 993,
    smtpHost: s.smtpHost ?? '', smtpPort: Number(s.smtpPort) || 465, caldav: s.caldav ?? '',
  };
}

/** The mark after "Серверы почты" saying where the servers came from. */
export function sourceMark(searching: boolean, found: Discovery | null): string {
  if (searching) return 'ищу по адресу…';
  switch (found?.source) {
    case 'autoconfig': return 'сервер сообщил настройки сам';
    case 'ispdb': return (found.name ? found.name + ' — ' : '') + 'из базы почтовых сервисов';
    case 'guess': return 'не нашлись — подставлены по домену, проверьте';
    default: return '';
  }
}

export const validPort = (port: number) => Number.isInteger(port) && port >= 1 && port <= 65535;

export function passwordLabel(service: Service, singleSignOnSameAddress: boolean): string {
  if (service !== 'custom') return 'Пароль приложения';
  return singleSignOnSameAddress ? 'Пароль ящика — тот же, что при входе' : 'Пароль ящика';
}

/**
 * Whether the browser sign-in is offered: never for an own server; in the web version
 * only Yandex and only when the server offers it; on the desktop always for Yandex and
 * for the others when a client id is configured.
 */
export function browserSignInOffered(service: Service, web: boolean, webOffersYandex: boolean, oauthAvailable: boolean): boolean {
  if (service === 'custom') return false;
  if (web) return service === 'yandex' && webOffersYandex;
  return service === 'yandex' || oauthAvailable;
}

/** What the page calls to connect; the dialog's own back end in every mode. */
export interface ConnectCalls {
  discover(email: string): Promise<Discovery>;
  addAccountPassword(provider: Service, email: string, password: string, label: string, servers: ServerFields | null): Promise<unknown>;
}

export interface ConnectRequest {
  service: Service;
  email: string;
  password: string;
  label: string;
  servers: ServerFields;
  /** The address whose servers are already in the form (discovery is not asked again for it). */
  discoveredFor: string;
}

/**
 * Submits the form: a custom mailbox is discovered first unless its address was; empty
 * hosts stop before any connection is tried. Answers the servers the form should show
 * (discovery may have filled them); throws the back end's error or the missing-hosts text.
 */
export async function connectWithPassword(request: ConnectRequest, calls: ConnectCalls): Promise<{ servers: ServerFields; discoveredFor: string }> {
  let { servers, discoveredFor } = request;
  const email = request.email.trim();
  if (request.service === 'custom') {
    if (email.includes('@') && email !== discoveredFor) {
      servers = serversFrom(await calls.discover(email));
      discoveredFor = email;
    }
    if (!servers.imapHost.trim() || !servers.smtpHost.trim()) throw new Error(missingServersText);
  }
  const sent = request.service === 'custom'
    ? { ...servers, imapHost: servers.imapHost.trim(), smtpHost: servers.smtpHost.trim(), caldav: servers.caldav.trim() }
    : null;
  await calls.addAccountPassword(request.service, email, request.password, request.label.trim() || 'Личная', sent);
  return { servers, discoveredFor };
}
