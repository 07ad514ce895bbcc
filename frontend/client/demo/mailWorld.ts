// The invented world the demo shows: one manager's mailbox with a flat renovation and
// a notarised gift of a flat share, a shared support mailbox, meetings and proposals.
// Built once when the page loads; nothing is stored, a reload restores it.

export const hour = 3600;
export const day = 86_400;
export const demoDomain = 'vorna-demo.ru';
export const ownerAddress = 'anna.sokolova@' + demoDomain;
export const ownerName = 'Анна Соколова';
export const supportAddress = 'support@' + demoDomain;

export interface DemoAttachment { name: string; size: number; mime: string }
export interface DemoAlert { id: number; messageId: number; kind: string; status: string; payload: Record<string, unknown> }
export interface DemoLetter {
  id: number;
  accountId: string;
  fromName: string;
  fromAddr: string;
  to: string[];
  cc: string[];
  subject: string;
  body: string;
  date: number;
  own: boolean;
  attachments: DemoAttachment[];
  alerts: DemoAlert[];
  /** The role of the shared mailbox's folder the letter lies in ("shared:" + address [":" + kind]); none for the owner's own mail. */
  box?: string;
}

/** "s:" + the subject without reply and forward prefixes or an edition mark. */
export function threadKeyOf(subject: string): string {
  let s = subject.toLowerCase();
  s = s.replace(/^(\s*(re|fw|fwd|отв)(\[\d+\])?:\s*)+/u, '');
  s = s.replace(/, ред\. \d/u, '');
  return 's:' + s.trim();
}

export function buildLetters(now: number): DemoLetter[] {
  const letter = (
    id: number, ago: number, fromName: string, fromAddr: string, subject: string, body: string,
    extra: Partial<DemoLetter> = {},
  ): DemoLetter => ({
    id, accountId: 'demo', fromName, fromAddr, to: [ownerAddress], cc: [], subject, body,
    date: now - ago, own: false, attachments: [], alerts: [], ...extra,
  });
  return [
    letter(1, 25 * 60, 'Игорь Белов', 'belov@remont-profi.ru', 'Смета на ремонт квартиры, ред. 2',
      'Анна, добрый день! Высылаю обновлённую смету: 1 240 000 ₽ вместо 1 180 000 ₽ — подорожала плитка. Прошу подтвердить до пятницы. Реквизиты для оплаты аванса изменились, см. приложение.',
      { attachments: [{ name: 'Смета_ред2.xlsx', size: 48_213, mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }],
        alerts: [{ id: 1, messageId: 1, kind: 'requisites_change', status: 'open',
          payload: { counterparty: 'ООО «Ремонт-Профи»', before: { account: '40702810900000012345', bik: '044525225', inn: '7701234567' },
            after: { account: '40702810500000098765', bik: '044525974', inn: '7702345678' }, recipientTypeChanged: false, priorEvidence: 3 } }] }),
    letter(2, 3 * hour, 'Мария Кравец', 'kravets@notarius-kravets.ru', 'Re: Договор дарения доли в квартире',
      'Анна Сергеевна, проект договора дарения 1/3 доли готов. Запись к нотариусу — в четверг в 11:00, возьмите паспорт и выписку из ЕГРН. Госпошлина — 0,3 % от кадастровой стоимости.',
      { attachments: [{ name: 'Проект_договора_дарения.docx', size: 31_744, mime: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' }] }),
    letter(3, 5 * hour, 'Дмитрий Орлов', 'orlov@' + demoDomain, 'Планёрка в понедельник',
      'Коллеги, в понедельник в 10:00 планёрка по запуску. Анна, подготовь, пожалуйста, короткий отчёт по бюджету.'),
    letter(4, day + 2 * hour, 'Игорь Белов', 'belov@remont-profi.ru', 'Смета на ремонт квартиры',
      'Анна, добрый день! Первая версия сметы — 1 180 000 ₽. Сроки — шесть недель с начала работ.'),
    letter(5, day + 6 * hour, 'Банк «Северный»', 'no-reply@sever-bank.ru', 'Выписка по счёту за месяц',
      'Во вложении выписка по счёту. Это письмо отправлено автоматически.',
      { attachments: [{ name: 'Выписка.pdf', size: 120_500, mime: 'application/pdf' }] }),
    letter(6, 2 * day, 'Ольга Лебедева', 'lebedeva@' + demoDomain, 'Отпуск в мае',
      'Анна, подпишите, пожалуйста, заявление на отпуск с 12 по 23 мая. Обещаю передать дела Сергею до пятницы.'),
    letter(7, 3 * day, 'Новости рынка', 'news@market-digest.ru', 'Дайджест недели',
      'Главное за неделю: ставки, аренда, новые правила для застройщиков.'),
    letter(8, 4 * hour, ownerName, ownerAddress, 'Re: Смета на ремонт квартиры',
      'Игорь, спасибо. Вернусь с ответом после разговора с дизайнером.', { own: true, to: ['belov@remont-profi.ru'] }),
    // The shared support mailbox: two new questions in its inbox and a newsletter in its trash.
    letter(9, 50 * 60, 'Ирина Смирнова', 'smirnova@client-mail.ru', 'Не пришёл счёт за март',
      'Здравствуйте! Счёт за март так и не пришёл, а оплатить нужно до пятницы. Пришлите, пожалуйста, ещё раз.',
      { to: [supportAddress], box: 'shared:' + supportAddress }),
    letter(10, 2 * hour, 'Павел Гусев', 'gusev@stroy-snab.ru', 'Доставка заказа № 4512',
      'Добрый день! Подскажите, когда ждать доставку заказа № 4512? В личном кабинете статус не меняется третий день.',
      { to: [supportAddress], box: 'shared:' + supportAddress }),
    letter(11, 2 * day, 'Вебинары «Сервис»', 'events@service-webinars.ru', 'Приглашение на вебинар о поддержке клиентов',
      'Приглашаем на бесплатный вебинар: как отвечать клиентам быстрее. Регистрация по ссылке.',
      { to: [supportAddress], box: 'shared:' + supportAddress + ':trash' }),
  ];
}

export interface DemoEvent {
  accountId: string;
  uid: string;
  summary: string;
  start: number;
  end: number;
  location: string;
  organizer: string;
  attendees: string[];
  messageId: number | null;
}

function at(daysAhead: number, h: number, m: number): number {
  const d = new Date();
  d.setHours(h, m, 0, 0);
  d.setDate(d.getDate() + daysAhead);
  return Math.floor(d.getTime() / 1000);
}

export function buildEvents(): DemoEvent[] {
  const ev = (uid: string, summary: string, days: number, h: number, m: number, minutes: number, location: string, messageId: number | null = null): DemoEvent => ({
    accountId: 'demo', uid, summary, start: at(days, h, m), end: at(days, h, m) + minutes * 60, location,
    organizer: 'orlov@' + demoDomain, attendees: [ownerAddress], messageId,
  });
  return [
    ev('demo-invite', 'Подписание договора дарения у нотариуса', 2, 11, 0, 60, 'Нотариальная контора, ул. Садовая, 5', 2),
    ev('demo-1', 'Планёрка по запуску', 1, 10, 0, 45, 'Переговорная «Север»'),
    ev('demo-2', 'Встреча с дизайнером', 0, 17, 30, 60, 'Онлайн'),
  ];
}

function nextWeekday(weekday: number, h: number): number {
  const d = new Date();
  d.setHours(h, 0, 0, 0);
  do d.setDate(d.getDate() + 1); while (d.getDay() !== weekday);
  return Math.floor(d.getTime() / 1000);
}

export interface DemoProposal {
  id: number; kind: string; title: string; quote: string; start: number | null; hasTime: boolean;
  who: string; source: string; messageId: number | null; status: string; accountId: string;
}

export function buildProposals(): DemoProposal[] {
  const p = (id: number, kind: string, title: string, quote: string, start: number | null, who: string, messageId: number): DemoProposal => ({
    id, kind, title, quote, start, hasTime: start !== null, who, source: 'mail', messageId, status: 'new', accountId: 'demo',
  });
  const tomorrow16 = (() => { const d = new Date(); d.setDate(d.getDate() + 1); d.setHours(16, 0, 0, 0); return Math.floor(d.getTime() / 1000); })();
  return [
    p(1, 'deadline', 'Подтвердить смету на ремонт', 'Прошу подтвердить до пятницы', nextWeekday(5, 18), 'Игорь Белов', 1),
    p(2, 'meeting', 'Нотариус: договор дарения доли', 'Запись к нотариусу — в четверг в 11:00', nextWeekday(4, 11), 'Мария Кравец', 2),
    p(3, 'request', 'Отчёт по бюджету к планёрке', 'подготовь короткий отчёт по бюджету', nextWeekday(1, 18), 'Дмитрий Орлов', 3),
    p(4, 'promise_theirs', 'Ольга передаст дела Сергею', 'Обещаю передать дела Сергею до пятницы', nextWeekday(5, 18), 'Ольга Лебедева', 6),
    p(5, 'request', 'Подписать заявление на отпуск', 'подпишите заявление на отпуск', tomorrow16, 'Ольга Лебедева', 6),
  ];
}

export function tomorrowAt(h: number): number {
  const d = new Date();
  d.setDate(d.getDate() + 1);
  d.setHours(h, 0, 0, 0);
  return Math.floor(d.getTime() / 1000);
}
