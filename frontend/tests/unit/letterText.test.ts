// Plain letter text: blocks, inline pieces, the quoted history of replies and the choice of view.
import { describe, expect, it } from 'vitest';
import { linePieces, preferTextView, splitQuoted, textBlocks } from '../../mail/letterText';
import { phrasePattern } from '../../mail/letterLook';

describe('splitQuoted', () => {
  it.each([
    ['no history', 'Добрый день!\nСмета во вложении.', 'Добрый день!\nСмета во вложении.', []],
    ['quote then an original-message line gives two entries',
      'Согласна.\n\n> Пришлите смету\n> до пятницы\n-----Original Message-----\nFrom: Игорь\nSubject: Смета\nТекст оригинала',
      'Согласна.', [{ head: '', text: 'Пришлите смету\nдо пятницы' },
        { head: 'Original Message----- · From: Игорь · Subject: Смета', text: 'Текст оригинала' }]],
    ['a from line followed by a subject line opens an entry', 'Ок\nОт: Мария <m@x.ru>\nТема: Договор\nПроект готов',
      'Ок', [{ head: 'От: Мария <m@x.ru> · Тема: Договор', text: 'Проект готов' }]],
    ['a from line alone does not', 'Ок\nОт: Мария <m@x.ru>\nПроект готов', 'Ок\nОт: Мария <m@x.ru>\nПроект готов', []],
    ['an inline reply header goes on its own line', 'Спасибо! 12.03.2025, в 10:15, Игорь <i@x.ru>: Смета готова',
      'Спасибо!', [{ head: '12.03.2025, в 10:15, Игорь <i@x.ru>:', text: 'Смета готова' }]],
    ['a "wrote" line', 'Да.\nIgor Belov wrote:\nSee attached', 'Да.', [{ head: 'Igor Belov wrote:', text: 'See attached' }]],
  ])('%s', (_n, text, fresh, history) => {
    const out = splitQuoted(text);
    expect(out.fresh).toBe(fresh);
    expect(out.history.map((h) => h.text)).toEqual((history as { text: string }[]).map((h) => h.text));
    if (history.length) expect(out.history.at(-1)!.head.replace(/^-+/, '')).toBe((history as { head: string }[]).at(-1)!.head.replace(/^-+/, ''));
  });
});

describe('preferTextView', () => {
  it.each([
    ['Смета', null, 'текст', true],
    ['RE[2]: Смета', '<p>x</p>', 'x', true],
    ['Отв: Смета', '<p>x</p>', 'x', true],
    ['Смета', '<div class="gmail_quote">x</div>', 'x', true],
    ['Смета', '<p>x</p>', 'x\n> цитата', true],
    ['Рассылка', '<table><tr><td>x</td></tr></table>', 'x', false],
  ])('%s', (subject, html, text, expected) => {
    expect(preferTextView(subject, html, text)).toBe(expected);
  });
});

describe('text blocks', () => {
  it('a signature paragraph takes everything after it', () => {
    const kinds = textBlocks('Привет\n\n- один\n- два\n\n-- \nИгорь\n+7 900\n\nP.S. ещё').map((b) => [b.kind, b.lines.length]);
    expect(kinds).toEqual([['p', 1], ['list', 2], ['sign', 3], ['sign', 1]]);
  });

  it('headings stand alone in markdown and * lists only there', () => {
    expect(textBlocks('# Итог\n## План\n* пункт', true).map((b) => b.kind)).toEqual(['h', 'h', 'list']);
    expect(textBlocks('* пункт').map((b) => b.kind)).toEqual(['p']);
  });

  it.each([
    ['a link stops before closing marks', 'См. https://x.ru/a?b=1). Далее', false, [['text', 'См. '], ['link', 'https://x.ru/a?b=1'], ['text', '). Далее']]],
    ['bold, code, italic and a reference', '**важно** и `код` и *курсив* [3]', true,
      [['b', 'важно'], ['text', ' и '], ['code', 'код'], ['text', ' и '], ['i', 'курсив'], ['text', ' '], ['ref', '3']]],
  ])('%s', (_n, line, markdown, pieces) => {
    expect(linePieces(line, { markdown, refs: true }).filter((p) => p.value).map((p) => [p.type, p.value])).toEqual(pieces);
  });

  it('a highlight of three letters is marked in text', () => {
    expect(linePieces('Срок до пятницы', { highlight: ['пят'] }).map((p) => p.type)).toEqual(['text', 'mark', 'text']);
  });

  // The space of a phrase stands for any run of spaces, never for none: "до пятницы" is not "допятницы".
  it.each([
    ['Срок до  пятницы', true], ['Срок до\u00a0пятницы', true], ['Срок ДО\tПятницы', true], ['Срок допятницы', false],
  ])('the phrase «до пятницы» in %j is found: %s', (text, found) => {
    expect(phrasePattern('до пятницы').test(text)).toBe(found);
    expect(linePieces(text, { highlight: ['до пятницы'] }).some((p) => p.type === 'mark')).toBe(found);
  });
});
