// The document assistant's rules without a window: the word difference and its cut for long
// paragraphs, the count and size texts, the order of changes and of a version pair, the plan
// cut down to the ticked items, the remarks for a reply and the dates of duties.

import { describe, expect, it } from 'vitest';
import {
  checkedPlan, doneLine, readItems, dutyDate, fileSize, isDocx, orderedChanges, remarksText, replacementParts, versionPair, wordDiff,
  type DocChange, type DocVersion, type EditItem,
} from '../../documents/docAssistant';

const words = (n: number, word: string) => Array.from({ length: n }, (_, i) => word + i).join(' ');

describe('word difference', () => {
  it.each([
    ['one word replaced', 'срок 10 дней', 'срок 15 дней',
      [['same', 'срок '], ['removed', '10'], ['added', '15'], ['same', ' дней']]],
    ['a word added at the end', 'оплата авансом', 'оплата авансом 30%',
      [['same', 'оплата авансом'], ['added', ' 30%']]],
    ['a word removed in the middle', 'Продавец обязуется быстро передать', 'Продавец обязуется передать',
      [['same', 'Продавец обязуется '], ['removed', 'быстро '], ['same', 'передать']]],
    ['ties take the removal first', 'а б', 'б а',
      [['removed', 'а '], ['same', 'б'], ['added', ' а']]],
    ['the same text is all kept', 'без изменений', 'без изменений', [['same', 'без изменений']]],
    ['an empty old text is all added', '', 'новый абзац', [['added', 'новый абзац']]],
    ['an empty new text is all removed', 'старый абзац', '', [['removed', 'старый абзац']]],
  ])('%s', (_name, before, after, expected) => {
    expect(wordDiff(before, after).map((p) => [p.kind, p.text])).toEqual(expected);
  });

  it('two paragraphs of 300 words each show old removed and new added whole', () => {
    const before = words(300, 'старое');
    const after = words(300, 'старое').replace('старое7 ', 'новое7 ');
    expect(wordDiff(before, after)).toEqual([{ kind: 'removed', text: before }, { kind: 'added', text: after }]);
  });

  it('paragraphs just under the cut are still compared word by word', () => {
    // 200 words and their 199 spaces: 399 × 399 pieces stay under 160,000.
    const before = words(200, 'с');
    const after = before.replace('с5 ', 'н5 ');
    expect(wordDiff(before, after).filter((p) => p.kind !== 'same').map((p) => p.text)).toEqual(['с5', 'н5']);
  });
});

describe('texts', () => {
  it.each([[1, 'Готово: 1 правка исправлениями'], [2, 'Готово: 2 правки исправлениями'], [4, 'Готово: 4 правки исправлениями'],
    [5, 'Готово: 5 правок исправлениями'], [21, 'Готово: 21 правок исправлениями'], [0, 'Готово: 0 правок исправлениями']])('%i changes', (n, text) => {
    expect(doneLine(n)).toBe(text);
  });

  it.each([[100, '1 КБ'], [31_744, '31 КБ'], [1_048_576, '1024 КБ'], [1_048_577, '1.0 МБ'], [2_621_440, '2.5 МБ']])('%i bytes', (bytes, text) => {
    expect(fileSize(bytes)).toBe(text);
  });

  it.each([['Договор.docx', true], ['ДОГОВОР.DOCX', true], ['старый.doc', false], ['docx.pdf', false]])('%s is a document: %s', (name, yes) => {
    expect(isDocx(name)).toBe(yes);
  });

  it.each([['2026-06-05', '5 июня 2026'], ['2026-12-31T00:00', '31 декабря 2026'], ['', 'срок по условию'], ['после приёмки', 'срок по условию']])('duty date %s', (iso, text) => {
    expect(dutyDate(iso)).toBe(text);
  });

  it('a replacement shows at most 80 characters on each side, or the two texts alone when not found', () => {
    const para = 'а'.repeat(100) + 'СРОК' + 'б'.repeat(100);
    expect(replacementParts({ para, find: 'СРОК', replace: 'ДАТА' })).toEqual({ before: 'а'.repeat(80), find: 'СРОК', replace: 'ДАТА', after: 'б'.repeat(80) });
    expect(replacementParts({ para, find: 'нет такого', replace: 'ДАТА' })).toEqual({ before: '', find: 'нет такого', replace: 'ДАТА', after: '' });
  });
});

const change = (p: number, level: string, kind: DocChange['kind'] = 'changed', extra: Partial<DocChange> = {}): DocChange =>
  ({ kind, p, old: 'было ' + p, new: 'стало ' + p, level, note: '', ...extra });

describe('order', () => {
  it('changes go by weight, then by paragraph', () => {
    const shown = orderedChanges([change(9, ''), change(5, 'мелочь'), change(7, 'важно'), change(2, 'внимание'), change(3, 'важно'), change(1, '')]);
    expect(shown.map((c) => c.level + c.p)).toEqual(['важно3', 'важно7', 'внимание2', 'мелочь5', '1', '9']);
  });

  const v = (name: string, date: number): DocVersion => ({ src: { name }, name, date, from: '' });
  it.each([
    ['the other is dated later', v('этот', 100), v('другой', 200), 'этот', 'другой'],
    ['the other is dated earlier', v('этот', 200), v('другой', 100), 'другой', 'этот'],
    ['same date', v('этот', 100), v('другой', 100), 'другой', 'этот'],
    ['neither is dated', v('этот', 0), v('другой', 0), 'другой', 'этот'],
  ])('version pair: %s', (_name, self, other, older, newer) => {
    const pair = versionPair(self, other);
    expect([pair.old.name, pair.new.name]).toEqual([older, newer]);
  });
});

describe('plan and remarks', () => {
  const item = (kind: EditItem['kind'], p: number, extra: Partial<EditItem> = {}): EditItem =>
    ({ kind, p, after: 0, para: '', find: '', replace: '', text: '', why: '', ok: true, ...extra });
  const items = [
    item('edit', 1, { find: '10', replace: '15' }),
    item('edit', 1, { find: 'дней', replace: 'рабочих дней' }),
    item('insert', 0, { after: 3, text: 'Новый пункт' }),
    item('remove', 4),
    item('edit', 6, { find: 'нет', replace: 'да', ok: false }),
  ];
  const plan = {
    edits: [{ p: 1, find: '10', replace: '15' }, { p: 1, find: 'дней', replace: 'рабочих дней' }, { p: 6, find: 'нет', replace: 'да' }],
    insert: [{ after: 3, text: 'Новый пункт' }],
    remove: [{ p: 4 }],
  };

  it('keeps only what a ticked item stands for, and never an item that is not ok', () => {
    expect(checkedPlan(plan, items, [false, true, true, false, true])).toEqual({
      edits: [{ p: 1, find: 'дней', replace: 'рабочих дней' }], insert: [{ after: 3, text: 'Новый пункт' }], remove: [],
    });
    expect(checkedPlan(plan, items, [true, false, false, true, false])).toEqual({ edits: [{ p: 1, find: '10', replace: '15' }], insert: [], remove: [{ p: 4 }] });
  });

  it('an insertion named by its paragraph and replacement is read as one after that paragraph', () => {
    const given = [{ kind: 'insert', p: 3, find: '', replace: 'Новый пункт', why: '', para: '', ok: true }, item('edit', 1, { find: '10', replace: '15' })];
    const read = readItems(given as EditItem[]);
    expect([read[0].after, read[0].text]).toEqual([3, 'Новый пункт']);
    expect(read[1]).toEqual(items[0]);
    expect(checkedPlan(plan, read, [true, false]).insert).toEqual([{ after: 3, text: 'Новый пункт' }]);
  });

  it('remarks list the weighty changes, at most eight, and are empty without them', () => {
    const text = remarksText([
      change(2, 'мелочь'), change(5, 'внимание', 'added'), change(3, 'важно', 'changed', { note: 'срок сдвинут' }), change(4, 'важно', 'removed'),
      ...Array.from({ length: 8 }, (_, i) => change(20 + i, 'внимание', 'changed')),
    ]).split('\n');
    expect(text.slice(0, 4)).toEqual(['Посмотрели новую редакцию. Замечания:', '— п. 3: срок сдвинут', '— п. 4: удалено «было 4»', '— п. 5: стало 5']);
    expect(text).toHaveLength(9);
    expect(remarksText([change(1, 'мелочь'), change(2, '')])).toBe('');
  });
});
