// The add-mailbox dialog's decisions before and at connecting: typos, known domains,
// the domain note, allowed domains, the missing-servers stop; and mailto links.

import { describe, expect, it, vi } from 'vitest';
import {
  allowedDomains, browserSignInOffered, connectWithPassword, domainNote, emptyServers, knownDomains, missingServersText, refusedDomain,
  sourceMark, typoFix, worthAsking, type ConnectCalls,
} from '../../settings/mailboxAddress';
import { parseMailto, takeMailtoParameter } from '../../shell/mailtoLink';

describe('typos in the domain', () => {
  it.each([
    ['ivan@gmial.com', 'ivan@gmail.com'],
    ['ivan@GAMIL.com', 'ivan@gmail.com'],
    ['ivan@gmai.com', 'ivan@gmail.com'],
    ['ivan@gmail.co', 'ivan@gmail.com'],
    ['ivan@gmail.ru', 'ivan@gmail.com'],
    ['ivan@yadnex.ru', 'ivan@yandex.ru'],
    ['ivan@yandex.r', 'ivan@yandex.ru'],
    ['ivan@mial.ru', 'ivan@mail.ru'],
    ['ivan@mail.ry', 'ivan@mail.ru'],
    // A local part with "@" in quotes keeps everything before the last one.
    ['"a@b"@gmial.com', '"a@b"@gmail.com'],
    ['ivan@gmail.com', null],
    ['ivan@company.ru', null],
    ['ivan', null],
  ])('%s', (typed, want) => expect(typoFix(typed)).toBe(want));

  it('a corrected Google address lands on a domain that picks Gmail', () => {
    const fixed = typoFix('olga@gmial.com')!;
    expect(knownDomains[fixed.split('@')[1]]).toBe('gmail');
  });

  it.each([
    ['company.ru', true], ['gmail.com', false], ['gmial.com', false], ['localhost', false], ['a.', false], ['', false],
  ])('domain_info is asked for %s: %s', (domain, want) => expect(worthAsking(domain)).toBe(want));
});

describe('the note from the domain answer', () => {
  it('MX records at Yandex switch the service and say so', () => {
    expect(domainNote('firm.ru', { source: 'mx', provider: 'yandex', mx: ['mx.yandex.net'] }, 'custom')).toEqual({
      note: 'Почта firm.ru — на Яндекс 360 (по записи MX): выбран этот сервис.', switchTo: 'yandex',
    });
  });

  it('sentences join in order; a custom domain with MX switches to the own-server form', () => {
    const { note, switchTo } = domainNote('firm.ru',
      { source: 'ispdb', provider: 'custom', service: 'Exchange', password: false, vorna: 'https://vorna.firm.ru', mx: ['mx.firm.ru'] }, 'yandex');
    expect(note).toBe('Почта firm.ru — Exchange (по базе почтовых сервисов): серверы подставлены. '
      + 'Exchange не принимает пароль по IMAP — подключить его паролем не получится. '
      + 'У организации есть сервер «Ворны» — после подключения ящика модели, справочник сотрудников и правила придут сами.');
    expect(switchTo).toBe('custom');
  });

  it('an answer naming the chosen service changes nothing', () => {
    expect(domainNote('firm.ru', { source: 'mx', provider: 'gmail', mx: ['aspmx.l.google.com'] }, 'gmail'))
      .toEqual({ note: '', switchTo: null });
  });

  it.each([
    [true, null, 'ищу по адресу…'],
    [false, { source: 'autoconfig' }, 'сервер сообщил настройки сам'],
    [false, { source: 'ispdb', name: 'Timeweb' }, 'Timeweb — из базы почтовых сервисов'],
    [false, { source: 'ispdb' }, 'из базы почтовых сервисов'],
    [false, { source: 'guess' }, 'не нашлись — подставлены по домену, проверьте'],
  ])('source mark while searching %s after %j', (searching, found, want) => expect(sourceMark(searching, found)).toBe(want));
});

describe('allowed domains', () => {
  const allowed = allowedDomains([], [{ onlyDomains: ['Firm.ru'] }, { onlyDomains: null }, null]);

  it('are the union of the session and the rules, lower-cased', () => {
    expect(allowed).toEqual(['firm.ru']);
    expect(allowedDomains(['firm.ru'], [{ onlyDomains: ['FIRM.RU', 'branch.ru'] }])).toEqual(['firm.ru', 'branch.ru']);
  });

  it.each([
    ['boss@firm.ru', ''],
    ['boss@gmail.com', 'Ящик домена gmail.com не подключится: в организации разрешены только firm.ru.'],
    // No dot yet: the domain is still being typed.
    ['boss@gmail', ''],
    ['boss', ''],
  ])('%s', (email, want) => expect(refusedDomain(email, allowed)).toBe(want));

  it('without rules nothing is refused', () => expect(refusedDomain('a@any.org', [])).toBe(''));
});

describe('the browser sign-in button', () => {
  it.each([
    // service, web version, web offers Yandex, client id configured, shown
    ['gmail', true, true, true, false],
    ['mailru', true, true, true, false],
    ['yandex', true, true, false, true],
    ['yandex', true, false, true, false],
    ['yandex', false, false, false, true],
    ['gmail', false, false, true, true],
    ['gmail', false, false, false, false],
    ['custom', false, true, true, false],
  ] as const)('%s (web %s, web Yandex %s, client id %s): %s', (service, web, webYandex, oauth, want) =>
    expect(browserSignInOffered(service, web, webYandex, oauth)).toBe(want));
});

describe('connecting with a password', () => {
  const calls = (found: object) => ({
    discover: vi.fn(async () => found),
    addAccountPassword: vi.fn(async () => 'custom:a@firm.ru'),
  }) satisfies ConnectCalls;
  const request = { service: 'custom' as const, email: 'a@firm.ru', password: 'p', label: '', servers: emptyServers(), discoveredFor: '' };

  it('empty hosts stop before any connection, after discovery found none', async () => {
    const c = calls({ servers: null, source: 'guess' });
    await expect(connectWithPassword(request, c)).rejects.toThrow(missingServersText);
    expect(c.discover).toHaveBeenCalledWith('a@firm.ru');
    expect(c.addAccountPassword).not.toHaveBeenCalled();
  });

  it('typed hosts of an address already discovered are sent as typed, trimmed', async () => {
    const c = calls({});
    const servers = { imapHost: ' 127.0.0.1 ', imapPort: 1993, smtpHost: '127.0.0.1', smtpPort: 1465, caldav: '' };
    await connectWithPassword({ ...request, servers, discoveredFor: 'a@firm.ru', label: ' Работа ' }, c);
    expect(c.discover).not.toHaveBeenCalled();
    expect(c.addAccountPassword).toHaveBeenCalledWith('custom', 'a@firm.ru', 'p', 'Работа',
      { imapHost: '127.0.0.1', imapPort: 1993, smtpHost: '127.0.0.1', smtpPort: 1465, caldav: '' });
  });

  it('a public service sends no servers and the default name', async () => {
    const c = calls({});
    await connectWithPassword({ ...request, service: 'yandex', email: 'a@yandex.ru' }, c);
    expect(c.discover).not.toHaveBeenCalled();
    expect(c.addAccountPassword).toHaveBeenCalledWith('yandex', 'a@yandex.ru', 'p', 'Личная', null);
  });

  it('the back end refusal reaches the dialog unchanged', async () => {
    const c = calls({ servers: { imapHost: 'mail.firm.ru', smtpHost: 'mail.firm.ru' } });
    c.addAccountPassword.mockRejectedValueOnce(new Error('неверный логин или пароль'));
    await expect(connectWithPassword(request, c)).rejects.toThrow('неверный логин или пароль');
  });
});

describe('mailto links', () => {
  it('two recipients, a cc, a subject and a CR LF body; a plus stays a plus', () => {
    expect(parseMailto('mailto:anna+work@firm.ru,boris@firm.ru?cc=vera@firm.ru&subject=%D0%9E%D1%82%D1%87%D1%91%D1%82&body=line%20one%0D%0Aline+two'))
      .toEqual({ to: 'anna+work@firm.ru, boris@firm.ru', cc: 'vera@firm.ru', subject: 'Отчёт', body: 'line one\nline+two' });
  });

  it.each([
    ['MAILTO:a@b.ru?to=c@d.ru;%20e@f.ru', { to: 'a@b.ru, c@d.ru, e@f.ru', cc: '', subject: '', body: '' }],
    // A broken escape keeps the value as typed.
    ['mailto:a@b.ru?subject=100%', { to: 'a@b.ru', cc: '', subject: '100%', body: '' }],
    ['mailto:?cc=x@y.ru', { to: '', cc: 'x@y.ru', subject: '', body: '' }],
  ])('%s', (link, want) => expect(parseMailto(link)).toEqual(want));

  it('anything else is not a mailto link', () => expect(parseMailto('https://a.ru/?mailto:x')).toBeNull());

  const page = 'https://mail.firm.ru/';
  const handed = (link: string) => encodeURIComponent(link);
  it.each([
    // The browser hands the whole link encoded, its own escapes included.
    [page + '?mailto=' + handed('mailto:anna+work@firm.ru,boris@firm.ru?cc=vera@firm.ru&subject=%D0%9E&body=a%0D%0Ab') + '&tab=1#top',
      { to: 'anna+work@firm.ru, boris@firm.ru', cc: 'vera@firm.ru', subject: 'О', body: 'a\nb' }, page + '?tab=1#top'],
    // A plus the browser left as it is stays a plus, not a space.
    [page + '?mailto=mailto:anna+work@firm.ru', { to: 'anna+work@firm.ru', cc: '', subject: '', body: '' }, page],
    // Another scheme opens nothing, and the parameter goes all the same.
    [page + '?mailto=' + handed('javascript:alert(1)//mailto:a@b.ru'), null, page],
    // A link the browser left unencoded, with a broken escape, keeps the value as typed.
    [page + '?mailto=mailto:a@b.ru?subject=100%', { to: 'a@b.ru', cc: '', subject: '100%', body: '' }, page],
  ])('the page parameter %s', (href, fields, left) => {
    const replaced: string[] = [];
    expect(takeMailtoParameter({ href, replace: (url) => replaced.push(url) })).toEqual(fields);
    expect(replaced).toEqual([left]);
  });

  it('a page without the parameter keeps its address', () => {
    const replace = vi.fn();
    expect(takeMailtoParameter({ href: page + '?tab=1', replace })).toBeNull();
    expect(replace).not.toHaveBeenCalled();
  });
});
