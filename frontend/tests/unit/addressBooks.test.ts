// The words of the contacts settings: where a book's addresses went, its state line, what
// the dossier switch answered, which connect way a mailbox gets, and the size a vCard file
// may have.

import { describe, expect, it } from 'vitest';
import { breakdown, connectWay, dossierResult, stateLine, vcfRefusal, type BookLink } from '../../settings/addressBooks';

const book = (over: Partial<BookLink>): BookLink => ({
  accountId: 'a1', kind: 'carddav', url: 'https://dav.romashka.ru/anna/', count: 0, lastSync: 0, status: '',
  inDirectory: 0, own: 0, ownInDossier: 0, toDossier: false, work: false, ...over,
});

describe('breakdown', () => {
  it.each([
    ['colleagues, contacts partly in the dossier, own addresses', { count: 120, inDirectory: 80, own: 37, ownInDossier: 30, toDossier: true }, [
      'В книге 120 адр.: 80 — сотрудники из справочника организации (в досье как сотрудники), 37 — ваши контакты: в досье 30, остальные 7 — служебные адреса (рассылки, роботы), второй адрес уже известного человека или убранные вами из досье.',
      'Ещё 3 — ваши собственные адреса.',
    ]],
    ['a book that stays in the suggestions', { count: 12, own: 12, ownInDossier: 2 }, [
      'В книге 12 адр.: 12 — ваши контакты: в досье 2, остальные 10 — в «Предлагаемых».',
    ]],
    ['every contact in the dossier', { count: 5, own: 5, ownInDossier: 5, toDossier: true }, [
      'В книге 5 адр.: 5 — ваши контакты: в досье 5.',
    ]],
    ['only colleagues', { count: 4, inDirectory: 4 }, [
      'В книге 4 адр.: 4 — сотрудники из справочника организации (в досье как сотрудники), 0 — ваши контакты.',
    ]],
  ])('%s', (_name, over, lines) => {
    expect(breakdown(book(over))).toEqual(lines);
  });
});

describe('state line', () => {
  it.each([
    [{ count: 42, lastSync: new Date(2026, 2, 5, 9, 7).getTime() / 1000 }, '42 адр. · обн. 5 мар, 09:07'],
    [{ count: 3 }, '3 адр. · обн. ещё не было'],
    [{ count: 9, kind: 'vcf' as const, lastSync: 1_700_000_000 }, '9 адр. · из файла'],
  ])('%o', (over, line) => {
    expect(stateLine(book(over))).toBe(line);
  });
});

describe('dossier switch answer', () => {
  it.each([
    [true, 14, 'В досье добавлено: 14.'],
    [true, 0, 'Включено: новые контакты книги будут попадать в досье.'],
    [true, null, 'Включено: новые контакты книги будут попадать в досье.'],
    [false, 0, 'Контакты книги убраны из досье — они остаются в подсказках «Кому», поиске и «Предлагаемых».'],
  ])('on %s, added %s', (on, added, text) => {
    expect(dossierResult(on, added)).toBe(text);
  });
});

describe('connect way', () => {
  it.each([
    ['custom', true, false, 'work'],
    ['yandex', true, true, 'carddav'],
    ['mailru', true, true, 'file'],
    ['yandex', false, false, 'carddav'],
    ['custom', false, false, 'carddav'],
    ['gmail', false, false, 'file'],
    ['mailru', false, false, 'file'],
  ])('%s, work %s, asked %s', (provider, work, asked, way) => {
    expect(connectWay(provider, work, asked)).toBe(way);
  });
});

describe('vCard file size', () => {
  it.each([
    [20_971_520, null],
    [20_971_521, 'Файл больше 20 МБ — это не похоже на выгрузку контактов.'],
    [0, null],
  ])('%i bytes', (size, refusal) => {
    expect(vcfRefusal(size)).toBe(refusal);
  });
});
