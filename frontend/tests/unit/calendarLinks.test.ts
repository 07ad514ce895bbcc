// The words of the calendar settings: which hint a mailbox's connect form gives, the
// link's state line with its date, the address sent only for another server, and the
// server's calendar colour taken only as a colour.

import { describe, expect, it } from 'vitest';
import { calendarColour, connectHint, linkedLine } from '../../settings/calendarLinks';
import { connectUrl } from '../../settings/mailboxLinks';

describe('connect hint', () => {
  it.each([
    ['yandex', '', 'Нужен отдельный пароль приложения с типом «Календарь CalDAV»', 'https://id.yandex.ru/security/app-passwords'],
    ['mailru', 'Ромашка', 'Нужен пароль для внешнего приложения', 'https://account.mail.ru/user/2-step-auth/passwords/'],
    ['custom', 'Ромашка', 'Рабочий ящик: адрес календаря настроен организацией', undefined],
    ['custom', 'personal', 'Свой почтовый сервер: адрес календаря берётся из настроек ящика', undefined],
    ['custom', '', 'Свой почтовый сервер', undefined],
  ])('%s with organisation «%s»', (provider, org, text, page) => {
    const hint = connectHint(provider, org);
    expect(hint.text.startsWith(text)).toBe(true);
    expect(hint.page).toBe(page);
  });
});

describe('link state line', () => {
  it('names the last sync as day, short month and time, or says there was none', () => {
    const at = new Date(2026, 2, 5, 9, 7).getTime() / 1000;
    expect(linkedLine(at)).toBe('подключён · синхр. 5 мар, 09:07');
    expect(linkedLine(0)).toBe('подключён · синхр. ещё не было');
  });
});

describe('connect address', () => {
  it.each([
    [false, 'https://dav.example.ru', null],
    [true, '  https://dav.example.ru ', 'https://dav.example.ru'],
    [true, '   ', null],
  ])('another server %s, typed «%s»', (other, typed, sent) => {
    expect(connectUrl(other, typed)).toBe(sent);
  });
});

describe('calendar colour', () => {
  it.each([
    ['#3366ff', '#3366ff'],
    [' #FF000080 ', '#FF000080'],
    ['', null],
    ['red', null],
    ['url(https://tracker.example/x.png)', null],
    ['#123; background-image: url(x)', null],
  ])('«%s» gives %s', (reported, shown) => {
    expect(calendarColour(reported)).toBe(shown);
  });
});
