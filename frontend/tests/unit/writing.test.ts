// @vitest-environment jsdom
// The rules of writing a letter as tables: subjects and quote headers, who a reply goes
// to, the signature block and the letter HTML, the chat copy, the attachment limit, the
// check of figures against the conversation, the tones and looks of facts, model text,
// follow-ups and the own signature templates; the request history, question drafts, the
// send key and the dictation recorder on stand-in devices.

import { describe, expect, it, vi } from 'vitest';
import {
  attachmentsTooLarge, chatCopyText, forwardSubject, initialFields, isRichHtml, letterHtmlWithSignature, longDate, outgoingHtml,
  ownText, replaceSignature, replySubject, textToHtml, withoutSignature, type SourceLetter,
} from '../../writing/letterRules';
import { relativePast } from '../../planner/russianDates';
import { checkContext, checkFigures, cleanReply, creationRequest, asksForReply, readCreation, replyVariants, styleForMail, Typewriter } from '../../writing/modelText';
import { followUpLetter, followUpText, greetingName, reminderLetter, resolveAddress, sendFollowUp, sendFollowUpLetter, type Call } from '../../writing/followUp';
import { layoutTemplates, ownTemplates, saveOwnTemplate } from '../../writing/signatureTemplates';
import {
  attachmentsLine, clampSide, factTone, highlightTerms, plainLook, readPlainFacts, summarySections, toggledSide, valueVariants,
} from '../../writing/summarySections';
import { filesLine } from '../../writing/askStream';
import { InstructionDrafts, type DraftTimer } from '../../writing/questionDrafts';
import { clearRequests, forgetRequest, pastRequests, rememberRequest } from '../../writing/requestHistory';
import { isSendKey, sendKeyHint } from '../../client/sendKey';
import { levelOf, previewSeconds, startDictation, type Media } from '../../writing/dictationRecorder';

const at = (y: number, m: number, d: number, h: number, min: number) => Math.floor(new Date(y, m - 1, d, h, min).getTime() / 1000);

const source: SourceLetter = {
  id: 7, accountId: 'a1', messageId: 'm7@x.test', references: ['m5@x.test'], fromName: 'Игорь Белов', fromAddr: 'belov@remont.test',
  to: 'anna@work.test, oleg@remont.test', cc: 'Анна <ANNA@work.test>; buh@remont.test', date: at(2026, 3, 5, 10, 7),
  subject: 'Смета на ремонт', bodyText: '\nДобрый день.\n\nСмета во вложении.\n', attachments: [],
};

describe('subjects and quote headers', () => {
  it.each([
    ['Смета', 'Re: Смета', 'Fwd: Смета'],
    ['RE: Смета', 'RE: Смета', 'Fwd: RE: Смета'],
    ['fwd: Смета', 'Re: fwd: Смета', 'fwd: Смета'],
    ['', 'Re: ', 'Fwd: '],
  ])('%j', (subject, re, fwd) => {
    expect(replySubject(subject)).toBe(re);
    expect(forwardSubject(subject)).toBe(fwd);
  });

  it('quotes the trimmed source under its date and sender, and threads the reply', () => {
    const out = initialFields('reply', source, 'Спасибо!', 'anna@work.test');
    expect(out.body).toBe('Спасибо!\n\nчетверг, 5 марта 2026, 10:07, Игорь Белов пишет:\n> Добрый день.\n> \n> Смета во вложении.');
    expect(out.inReplyTo).toBe('<m7@x.test>');
    expect(out.references).toEqual(['<m5@x.test>', '<m7@x.test>']);
    expect(out.subject).toBe('Re: Смета на ремонт');
  });

  it('forwards with the separator block', () => {
    const out = initialFields('forward', source, '', 'anna@work.test');
    expect(out.body).toBe('\n\n---------- Пересылаемое сообщение ----------\nОт: Игорь Белов <belov@remont.test>\nДата: '
      + longDate(source.date) + '\nТема: Смета на ремонт\nКому: anna@work.test, oleg@remont.test\n\n' + source.bodyText);
    expect([out.to, out.inReplyTo]).toEqual(['', null]);
  });

  it.each([
    ['reply', 'anna@work.test', 'Игорь Белов <belov@remont.test>', ''],
    ['reply_all', 'anna@work.test', 'Игорь Белов <belov@remont.test>, oleg@remont.test', 'buh@remont.test'],
    // A letter the user sent: its recipients stay, and no copy is added.
    ['reply_all', 'belov@remont.test', 'anna@work.test, oleg@remont.test', ''],
  ] as const)('%s from %s', (mode, own, to, cc) => {
    expect(initialFields(mode, source, '', own)).toMatchObject({ to, cc });
  });
});

describe('signature block and letter HTML', () => {
  const reply = 'Текст\n\nчетверг, 5 марта 2026, 10:07, Игорь пишет:\n> Привет';

  it.each([
    ['a new signature goes before the quote', reply, '', 'С уважением', 'Текст\n\n-- \nС уважением\n\nчетверг, 5 марта 2026, 10:07, Игорь пишет:\n> Привет'],
    ['another replaces the old block', 'Текст\n\n-- \nИгорь\n\nдата, Олег пишет:\n> x', 'Игорь', 'Анна Смирнова', 'Текст\n\n-- \nАнна Смирнова\n\nдата, Олег пишет:\n> x'],
    ['without a quote it goes at the end', 'Текст', '', 'Анна', 'Текст\n\n-- \nАнна'],
    ['"without signature" removes it', 'Текст\n\n-- \nАнна', 'Анна', '', 'Текст'],
  ])('%s', (_, body, before, after, expected) => {
    expect(replaceSignature(body, before, after).body).toBe(expected);
  });

  it('cuts the own text before the signature and the quote; without the signature alone the quote stays', () => {
    expect(ownText('Текст\n\n-- \nАнна\n\nдата, Олег пишет:\n> x', 'Анна')).toBe('Текст');
    expect(withoutSignature('\n\n-- \nАнна\n\nдата, Олег пишет:\n> x', 'Анна')).toBe('\n\nдата, Олег пишет:\n> x');
    expect(withoutSignature('Текст\n\n-- \nАнна', '')).toBe('Текст\n\n-- \nАнна');
  });

  it('builds paragraphs, quotations and the signature division', () => {
    expect(textToHtml('a < b\nc\n\n> x\n>y')).toBe('<p>a &lt; b<br>c</p><blockquote style="margin:0 0 0 6px;padding-left:10px;border-left:3px solid #d0d0d8;color:#555">x<br>y</blockquote>');
    const html = letterHtmlWithSignature('Привет\n\n-- \nАнна\n\n\nдата, Олег пишет:\n> x', 'Анна', '<b>Анна</b> <img src="data:image/png;base64,AA">');
    expect(html).toBe('<p>Привет</p><p style="color:#6b6b7b;margin:18px 0 4px">-- </p><div><b>Анна</b> <img src="data:image/png;base64,AA"></div>'
      + '<p>дата, Олег пишет:<br>&gt; x</p>');
    expect(letterHtmlWithSignature('Привет без подписи', 'Анна', '<b>Анна</b>')).toBeNull();
  });

  it.each([
    ['<p>Анна</p>', false], ['<p><strong>Анна</strong></p>', true], ['<img src="x">', true], ['<p style="color:red">x</p>', true],
    ['<section>x</section>', false],
  ])('%s rich: %s', (html, rich) => expect(isRichHtml(html)).toBe(rich));

  it('sends HTML through the letter sanitiser', () => {
    const clean = outgoingHtml('<p onclick="x()">Привет<script>alert(1)</script></p><img src="data:image/png;base64,AA">');
    expect(clean).not.toMatch(/script|onclick/);
    expect(clean).toContain('<img src="data:image/png;base64,AA">');
  });
});

describe('chat copy and attachments', () => {
  const mib = 1_048_576;
  const sentence = 'Это одно предложение письма для проверки длины. ';
  it('keeps a letter of 650 characters unchanged', () => {
    const text = sentence.repeat(14).slice(0, 650).trim();
    expect(text.length).toBeGreaterThan(640);
    expect(chatCopyText(text + '\n\n-- \nАнна', 'Тема', 'Анна')).toBe(text);
  });
  it('turns 2,000 characters into the subject, at most 520 cut at a sentence, and the pointer', () => {
    const text = sentence.repeat(45).slice(0, 2000);
    const copy = chatCopyText(text, 'Смета', '');
    const [head, rest] = [copy.split('\n')[0], copy.slice(copy.indexOf('\n') + 1)];
    expect(head).toBe('Письмо «Смета»:');
    expect(rest.endsWith('.…\n\nПодробности — в письме.')).toBe(true);
    expect(rest.length - '…\n\nПодробности — в письме.'.length).toBeLessThanOrEqual(520);
  });
  it.each([
    [[20 * mib, 6 * mib], true], [[20 * mib, 5 * mib], false], [[26_214_401], true],
  ])('%j warns: %s', (sizes, warn) => expect(attachmentsTooLarge(sizes.map((size) => ({ size })))).toBe(warn));
});

describe('figures checked against the conversation', () => {
  const context = 'Итого к оплате 150000 ₽ до 15.03, НДС 20%. Счёт 40702810900000012345, пишите buh@remont.test';
  it.each([
    ['Оплатим 150 000 руб. в срок', []],
    ['Оплатим 120 000 руб. в срок', [{ kind: 'сумма', text: '120 000 руб.' }]],
    ['Сумма [уточнить]', [{ kind: 'уточнить', text: '[уточнить]' }]],
    ['НДС 20% и 18%', [{ kind: 'проценты', text: '18%' }]],
    ['до 15.03, а не до 16.03', [{ kind: 'дата', text: '16.03' }]],
    ['до 5 апреля', [{ kind: 'дата', text: '5 апреля' }]],
    ['на счёт 4070 2810 9000 0001 2345', []],
    ['на счёт 4070 2810 9000 0001 2399', [{ kind: 'номер', text: '4070 2810 9000 0001 2399' }]],
    ['пишите buh@remont.test или boss@remont.test', [{ kind: 'адрес', text: 'boss@remont.test' }]],
    ['1 200 000 руб. и снова 1 200 000 руб.', [{ kind: 'сумма', text: '1 200 000 руб.' }]],
  ])('%s', (letter, findings) => expect(checkFigures(letter, context)).toEqual(findings));
  it('always reports [уточнить], even when the conversation has it', () => {
    expect(checkFigures('[уточнить]', '[уточнить]')).toHaveLength(1);
  });
  // The conversation's letters count with every address they name, copies included.
  it.each([
    ['the sender', 'belov@remont.test', []],
    ['a copy of a letter', 'buh@remont.test', []],
    ['a recipient given as a list', 'oleg@remont.test', []],
    ['the new letter\'s copy', 'new@remont.test', []],
    ['nobody', 'boss@remont.test', [{ kind: 'адрес', text: 'boss@remont.test' }]],
  ])('an address known from %s', (_who, address, findings) => {
    const thread = [{ ...source, to: ['anna@work.test', 'oleg@remont.test'], cc: 'Анна <ANNA@work.test>; buh@remont.test' }];
    expect(checkFigures('пишите ' + address, checkContext(thread, '', 'belov@remont.test', 'new@remont.test'))).toEqual(findings);
  });
});

describe('model text', () => {
  it('drops header and heading lines and the first rule of a reply', () => {
    expect(cleanReply('\n**Тема:** Смета\nВот ответ на письмо:\n\nИгорь, добрый день!\n---\nСпасибо.')).toBe('Игорь, добрый день!\nСпасибо.');
  });
  it('keeps at most three short variants', () => {
    expect(replyVariants('1. «Согласен».\n- Нужно уточнить сроки\n' + 'д'.repeat(61) + '\n\n* Перенести на пятницу\n* Четвёртый'))
      .toEqual(['Согласен', 'Нужно уточнить сроки', 'Перенести на пятницу']);
  });
  it.each([
    ['пожалуйста, заведи задачу: позвонить Белову', { kind: 'task', rest: 'позвонить Белову' }],
    ['Сделай встречу по этой переписке. в пятницу', { kind: 'meeting', rest: 'в пятницу' }],
    ['создай мне предложение', { kind: 'proposal', rest: '' }],
    ['сделай задачник', null],
  ])('%s', (q, r) => expect(creationRequest(q)).toEqual(r));
  it.each([['Напиши ответ Игорю', true], ['Ответь коротко', true], ['О чём письмо?', false]])('%s', (q, r) => expect(asksForReply(q)).toBe(r));
  it('falls back when the JSON is unusable', () => {
    expect(readCreation('{"title": "что сделать, коротко, до 120 символов", "date": "завтра"}', 'task').title).toBe('');
    expect(readCreation('Вот: {"title": "Позвонить", "date": "2026-03-06", "time": "9:30", "kind": "deadline"}', 'proposal'))
      .toEqual({ title: 'Позвонить', date: '2026-03-06', time: '09:30', kind: 'deadline' });
  });
  it('styles tables and quotes inline and unwraps one-paragraph cells', () => {
    const html = styleForMail('<table><tr><th><p>A</p></th><td><p>1</p><p>2</p></td></tr></table><blockquote><p>q</p></blockquote>');
    expect(html).toContain('<th style="border:1px solid #c9c9d1;padding:4px 8px;background:#f3f3f6;text-align:left;vertical-align:top">A</th>');
    expect(html).toContain('<p>1</p><p>2</p>');
    expect(html).toContain('<blockquote style="margin:0 0 12px;padding-left:12px;border-left:3px solid #c9c9d1;color:#555">');
  });
  it('types a growing target on and starts over for another', () => {
    const frames: (() => void)[] = [];
    const seen: string[] = [];
    const t = new Typewriter((s) => seen.push(s), (f) => frames.push(f));
    t.set('Добрый день');
    while (frames.length) frames.shift()!();
    expect(seen).toEqual(['До', 'Добр', 'Добрый', 'Добрый д', 'Добрый ден', 'Добрый день']);
    t.set('Иначе');
    expect(seen.at(-1)).toBe('');
    t.flush();
    expect(t.shown).toBe('Иначе');
  });
});

describe('the writer\'s side panel', () => {
  it('cuts a summary into sections by tone, joining continued lines and dropping empty sections', () => {
    const summary = [
      '## Сводка по переписке', '**Просят от вас:**', '- прислать акт [2]', '  до пятницы, если можно', '- подписать «Договор поставки» [1]',
      '---', '**Сроки:** 14 марта [1]', '**Обещания:** нет', '**Контекст**', '1) смета согласована', '**Цена:** 150 000 руб. [2]',
    ].join('\n');
    expect(summarySections(summary)).toEqual([
      { title: 'Просят от вас', tone: 'ask', items: ['прислать акт [2] до пятницы, если можно', 'подписать «Договор поставки» [1]'] },
      { title: 'Сроки', tone: 'deadline', items: ['14 марта [1]'] },
      { title: 'Контекст', tone: 'other', items: ['смета согласована', '**Цена:** 150 000 руб. [2]'] },
    ]);
  });

  it.each([
    ['no title says what it is about', '**Контекст**\n- смета согласована\n## Итог\n- ждём'],
    ['no titles at all', 'Игорь прислал смету.\n- посмотреть до пятницы'],
  ])('shows the summary whole when %s', (_why, text) => expect(summarySections(text)).toBeNull());

  it.each([
    // A figure inside a clause or date is looked for on its own too: the letter may write "пункт 3.4" or "14.03".
    ['подписать «Договор поставки» по п. 3.4 до 14 марта [1]', ['Договор поставки', 'п. 3.4', '14 марта', '3.4', '14']],
    ['оплатить **150 000** руб. до 05.03.2026 и снова 150 000 [2]', ['05.03.2026', '150 000']],
    ['"ок" и ничего больше', []],
  ])('the words of %j to find in its letter', (item, terms) => expect(highlightTerms(item)).toEqual(terms));

  it.each([
    ['150 000 ₽', ['150 000 ₽', '150 000']],
    ['ИНН 7701234567 · ООО «Ромашка»', ['ИНН 7701234567 · ООО «Ромашка»', '7701234567']],
    ['договор', ['договор']],
  ])('the variants of the value %j', (value, variants) => expect(valueVariants(value)).toEqual(variants));

  it.each([
    ['ждут от вас', 'ask'], ['Вопрос к вам', 'ask'], ['просьба', 'ask'],
    ['вы ждёте', 'wait'], ['Вы ждете', 'wait'], ['ждём ответа', 'wait'],
    ['договорились', 'deal'], ['решили', 'deal'], ['обещание', 'deal'],
    ['срок', 'due'], ['Дедлайн', 'due'],
    ['деньги', 'money'], ['сумма', 'money'], ['оплата', 'money'], ['счёт', 'money'],
    ['изменилось', 'change'], ['риск', 'risk'], ['расхождение', 'risk'], ['обратите внимание', 'risk'],
    ['контекст', 'other'], ['', 'other'],
  ])('a key fact of the kind %j has the tone %s', (kind, tone) => expect(factTone(kind)).toBe(tone));

  it.each([
    ['срок', 'deadline'], ['сумма', 'money'], ['процент', 'money'], ['счёт', 'requisites'], ['ИНН', 'requisites'],
    ['дата', 'promise'], ['телефон', 'other'], ['что-то ещё', 'other'],
  ])('a value of the kind %j found without a model looks like %s', (kind, look) => expect(plainLook(kind)).toBe(look));

  it('names the attached files the values were also looked for in, by letter', () => {
    const found = readPlainFacts({ facts: [{ kind: 'ИНН', value: '7707083893', context: '', letters: [2] }],
      attachments: [[1, 'смета.xlsx', 1200], [2, 'реквизиты.pdf', 300]] });
    expect(found.facts).toHaveLength(1);
    expect(attachmentsLine(found.attachments)).toBe('Учтены вложения: смета.xlsx [1], реквизиты.pdf [2]');
    expect(attachmentsLine(readPlainFacts([]).attachments)).toBe('');
    expect(readPlainFacts(null)).toEqual({ facts: [], attachments: [] });
  });

  it.each([
    [0, 'только что'], [59, 'только что'], [300, '5 минут назад'], [2 * 3600 + 59, '2 часа назад'],
    [86_400, 'вчера'], [2 * 86_400, 'позавчера'], [21 * 86_400, '21 день назад'],
  ])('a summary made %i seconds ago reads %j', (seconds, text) => expect(relativePast(seconds)).toBe(text));

  it('keeps the panel between 280 and 760 pixels and toggles it between 340 and 600', () => {
    expect([100, 280.4, 500, 900].map(clampSide)).toEqual([280, 280, 500, 760]);
    expect([340, 519, 520, 760].map(toggledSide)).toEqual([600, 600, 340, 340]);
  });

  it('names the files the model read, the long ones marked, and those without text', () => {
    expect(filesLine({ read: [{ name: 'смета.xlsx', cut: false }, { name: 'договор.pdf', cut: true }], unread: ['скан.jpg'] }))
      .toBe('Прочитаны вложения: смета.xlsx, договор.pdf (длинный — начало) · без текста: скан.jpg');
    expect(filesLine({ read: [], unread: [] })).toBe('');
  });

});

describe('the request history', () => {
  it('keeps the newest twenty requests of a scope, a repeated one moved to the top', () => {
    localStorage.clear();
    for (let i = 1; i <= 22; i++) rememberRequest('mail', 'вопрос ' + i, 'ask', i);
    rememberRequest('mail', 'вопрос 5', 'ask', 100);
    rememberRequest('agent', 'другое', 'ask', 101);
    const kept = pastRequests('mail');
    expect(kept.length).toBe(20);
    expect(kept.slice(0, 2).map((r) => r.t)).toEqual(['вопрос 5', 'вопрос 22']);
    expect(kept.filter((r) => r.t === 'вопрос 5').length).toBe(1);
    expect(kept.some((r) => r.t === 'вопрос 2')).toBe(false);
    expect(pastRequests('agent').map((r) => r.t)).toEqual(['другое']);
  });

  it.each([
    ['another case and spaces, same mode', 'Кто ждёт ответа?', 'ask', '  кто ЖДЁТ ответа? ', 'ask', [['  кто ЖДЁТ ответа? ', 'ask']]],
    ['the same text in another mode', 'Кто ждёт ответа?', 'ask', 'Кто ждёт ответа?', 'reply', [['Кто ждёт ответа?', 'reply'], ['Кто ждёт ответа?', 'ask']]],
    ['another text', 'Кто ждёт ответа?', 'ask', 'Кто ждёт ответа', 'ask', [['Кто ждёт ответа', 'ask'], ['Кто ждёт ответа?', 'ask']]],
  ])('%s', (_name, first, firstMode, second, secondMode, kept) => {
    localStorage.clear();
    rememberRequest('mail', first, firstMode, 1);
    rememberRequest('mail', second, secondMode, 2);
    expect(pastRequests('mail').map((r) => [r.t, r.m])).toEqual(kept);
  });

  it('removes one entry or the whole scope, other scopes kept', () => {
    localStorage.clear();
    rememberRequest('mail', 'первый', 'ask', 1);
    rememberRequest('mail', 'второй', 'ask', 2);
    rememberRequest('doc', 'правка', 'ask', 3);
    expect(forgetRequest('mail', pastRequests('mail')[1]).map((r) => r.t)).toEqual(['второй']);
    expect(clearRequests('mail')).toEqual([]);
    expect(pastRequests('mail')).toEqual([]);
    expect(pastRequests('doc').map((r) => r.t)).toEqual(['правка']);
  });
});

describe('question drafts', () => {
  /** A timer that fires only when told to; the last delay asked for is kept. */
  function handTimer() {
    let waiting: (() => void) | null = null;
    const hand = { delay: 0, fire: () => waiting?.() };
    const timer: DraftTimer = { set: (write, ms) => { waiting = write; hand.delay = ms; return write; }, clear: (h) => { if (waiting === h) waiting = null; } };
    return { timer, hand };
  }
  const stored = () => JSON.parse(localStorage.getItem('vrk-prompts:drafts') ?? 'null');

  it('writes the map once typing pauses for 500 ms, with the last text', () => {
    localStorage.clear();
    const { timer, hand } = handTimer();
    const drafts = new InstructionDrafts(timer);
    for (const text of ['К', 'Кто', 'Кто ждёт']) drafts.save('mail:7', text);
    expect(stored()).toBeNull();
    expect(drafts.text('mail:7')).toBe('Кто ждёт');
    expect(hand.delay).toBe(500);
    hand.fire();
    expect(stored()).toEqual({ 'mail:7': 'Кто ждёт' });
    drafts.save('mail:7', '');
    hand.fire();
    expect(stored()).toEqual({});
  });

  it('keeps sixty keys, a key written again counting as the newest', () => {
    localStorage.clear();
    const { timer, hand } = handTimer();
    const drafts = new InstructionDrafts(timer);
    for (let i = 1; i <= 60; i++) drafts.save('mail:' + i, 'текст ' + i);
    drafts.save('mail:1', 'текст 1, дописан');
    drafts.save('mail:61', 'текст 61');
    hand.fire();
    const keys = Object.keys(stored());
    expect(keys.length).toBe(60);
    expect(keys).not.toContain('mail:2');
    expect(keys.slice(-2)).toEqual(['mail:1', 'mail:61']);
  });
});

describe('the send key', () => {
  const press = (over: Partial<KeyboardEvent> = {}) =>
    ({ key: 'Enter', shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, isComposing: false, ...over }) as KeyboardEvent;
  it.each([
    ['enter', press(), true], ['enter', press({ shiftKey: true }), false], ['enter', press({ altKey: true }), false],
    ['enter', press({ ctrlKey: true }), true], ['enter', press({ isComposing: true }), false], ['enter', press({ key: 'a' }), false],
    ['mod', press(), false], ['mod', press({ ctrlKey: true }), true], ['mod', press({ ctrlKey: true, isComposing: true }), false],
    ['enter', press({ metaKey: true }), true], ['mod', press({ metaKey: true }), true], ['mod', press({ shiftKey: true }), false],
  ] as const)('in the %s mode %o sends: %s', (mode, e, sends) => expect(isSendKey(e, mode)).toBe(sends));
  it.each(['ctrlKey', 'metaKey'] as const)('on a Mac %s with Enter sends as well', (modifier) => {
    document.documentElement.dataset.os = 'mac';
    try {
      expect(isSendKey(press({ [modifier]: true }), 'mod')).toBe(true);
      expect(sendKeyHint('mod')).toBe('⌘+Enter — отправить · Enter — новая строка');
    } finally {
      delete document.documentElement.dataset.os;
    }
  });
  it('names the keys in its hint', () => {
    expect(sendKeyHint('enter')).toBe('Enter — отправить · Shift+Enter — новая строка');
    expect(sendKeyHint('mod')).toBe('Ctrl+Enter — отправить · Enter — новая строка');
  });
});

describe('follow-ups', () => {
  const fake = (answers: Record<string, (a: Record<string, unknown>) => unknown>): Call & { calls: [string, Record<string, unknown>][] } => {
    const calls: [string, Record<string, unknown>][] = [];
    const call = (async (c: string, a: Record<string, unknown> = {}) => {
      calls.push([c, a]);
      if (!answers[c]) throw new Error('нет команды');
      return answers[c](a);
    }) as Call & { calls: typeof calls };
    call.calls = calls;
    return call;
  };
  const contacts = [{ email: 'ibelov@remont.test', name: 'Игорь Белов', sent: 3 }, { email: 'belova@remont.test', name: '', sent: 9 }];

  it.each([
    ['Игорь Белов <ibelov@remont.test>', 'Игорь Белов <ibelov@remont.test>', true],
    ['пишите на ibelov@remont.test,', 'ibelov@remont.test', true],
    ['Игорь Белов', 'Игорь Белов <ibelov@remont.test>', false],
    ['Белову', '', false],
    // One word that is a whole word of a name reaches the threshold; a transliterated address prefix alone does not.
    ['Белов', 'Игорь Белов <ibelov@remont.test>', false],
    ['Белова', '', false],
    ['Ли', '', false],
  ])('%s', async (who, to, given) => {
    const call = fake({ search_contacts: (a) => contacts.filter((c) => (c.name + ' ' + c.email).toLowerCase().includes(String(a.query).slice(0, 4))) });
    expect(await resolveAddress(call, who)).toEqual({ to, given });
  });

  it.each([['Игорь Белов', 'Игорь'], ['ООО Ромашка Игорь', ''], ['Игорь', ''], ['Anna Smith <a@b.test>', 'Anna']])('%s greets %j', (who, name) => {
    expect(greetingName(who)).toBe(name);
  });

  it('writes the waiting letter as a reply to the source, without the user\'s own second mailbox', async () => {
    const call = fake({
      message: () => ({ fromName: 'Игорь Белов', fromAddr: 'belov@remont.test', to: 'anna@work.test', cc: 'anna@home.test, buh@remont.test',
        subject: 'Смета', messageId: 'm7@x.test', references: [] }),
    });
    const due = at(2026, 3, 13, 12, 0);
    const l = await followUpLetter(call, { title: 'прислать смету', due, who: 'Игорь', quote: 'пришлю в пятницу', messageId: 7, kind: 'waiting' },
      ['anna@work.test', 'ANNA@home.test']);
    expect(l.out).toMatchObject({ to: 'Игорь Белов <belov@remont.test>', cc: 'buh@remont.test', subject: 'Re: Смета', inReplyTo: '<m7@x.test>' });
    expect(l.sure).toBe(true);
    expect(l.out.body).toBe('Добрый день!\n\nФиксирую договорённость: прислать смету — срок пятница, 13 марта.\n\nИз переписки: «пришлю в пятницу»\n'
      + '\nПодтвердите, пожалуйста, что всё в силе, или напишите, если сроки меняются.');
    expect(followUpText({ title: 'смета', who: 'Игорь Белов', kind: 'mine' })).toBe('Игорь, беру в работу: смета.');
  });

  it('asks before sending to an address a name lookup found, and sends nothing when refused', async () => {
    const answers = {
      accounts: () => [{ id: 'a1', provider: 'custom', email: 'anna@work.test' }],
      search_contacts: () => contacts,
      signatures: () => [{ text: 'Анна', html: '<strong>Анна</strong>', isDefault: true }],
      send_message: () => '<sent@x>',
    };
    const asked: string[] = [];
    const refused = fake(answers);
    expect(await sendFollowUpLetter(refused, null, { title: 'смета', who: 'Игорь Белов', kind: 'mine' }, '', async (to) => (asked.push(to), false)))
      .toMatchObject({ sent: false, to: 'Игорь Белов <ibelov@remont.test>' });
    expect(asked).toEqual(['Игорь Белов <ibelov@remont.test>']);
    expect(refused.calls.some(([c]) => c === 'send_message')).toBe(false);

    const typed = fake(answers);
    const r = await sendFollowUpLetter(typed, null, { title: 'смета', who: 'Игорь Белов', kind: 'mine' }, 'igor@other.test');
    expect(r).toMatchObject({ sent: true, to: 'Игорь Белов <igor@other.test>' });
    const sent = typed.calls.find(([c]) => c === 'send_message')![1] as { accountId: string; out: { body: string; html: string } };
    expect(sent.accountId).toBe('a1');
    expect(sent.out.body.endsWith('\n\n-- \nАнна')).toBe(true);
    expect(sent.out.html).toContain('<div><strong>Анна</strong></div>');
  });

  it.each([
    ['mail', { sent: true, to: 'Игорь Белов <ibelov@remont.test>' }, ['accounts', 'message', 'signatures', 'send_message']],
    ['telegram', { sent: false, to: '' }, []],
    ['chat', { sent: false, to: '' }, []],
  ] as const)('follows up by %s', async (channel, answer, commands) => {
    const call = fake({
      accounts: () => [{ id: 'a1', provider: 'custom', email: 'anna@work.test' }],
      message: () => ({ fromName: 'Игорь Белов', fromAddr: 'ibelov@remont.test', to: 'anna@work.test', cc: '', subject: 'Смета', messageId: 'm7@x.test', references: [] }),
      signatures: () => [],
      send_message: () => '<sent@x>',
    });
    expect(await sendFollowUp(call, channel, 'a1', { title: 'смета', who: '', messageId: 7, kind: 'waiting' })).toEqual(answer);
    expect(call.calls.map(([c]) => c)).toEqual(commands);
  });

  it.each([
    ['a mailbox and a room', 'b2|!room:corp', 'a1', { accountId: 'b2', roomId: '!room:corp' }],
    ['a room of the given mailbox', '!room:corp', 'a1', { accountId: 'a1', roomId: '!room:corp' }],
    ['no room', 'b2|', 'a1', null],
    ['no mailbox at all', '!room:corp', null, null],
  ] as const)('follows up in the organisation chat: %s', async (_name, reference, accountId, sentTo) => {
    const call = fake({ chat_send: () => ({ eventId: '$e' }) });
    const answer = await sendFollowUp(call, 'chat', accountId, { title: 'смета', who: 'Игорь', kind: 'mine' }, undefined, reference);
    expect(answer).toEqual(sentTo ? { sent: true, to: 'чат «Ворны»' } : { sent: false, to: '' });
    expect(call.calls).toEqual(sentTo
      ? [['chat_send', { ...sentTo, text: followUpText({ title: 'смета', who: 'Игорь', kind: 'mine' }), replyTo: null, mentions: [] }]]
      : []);
  });

  it.each([
    ['a source letter: a reply to all, nothing missing', 7, 'Игорь', 'reply_all', ''],
    ['no letter, a name nobody knows: a new letter naming the person', null, 'Пётр Сидоров', 'new', 'Пётр Сидоров'],
    ['no letter, no person: a new letter, nobody to name', null, '  ', 'new', ''],
  ] as const)('a reminder letter to finish by hand — %s', async (_case, messageId, who, mode, missing) => {
    const call = fake({
      message: () => ({ id: 7, accountId: 'a1', fromName: 'Игорь Белов', fromAddr: 'ibelov@remont.test', to: 'anna@work.test', cc: '', subject: 'Смета',
        messageId: 'm7@x.test', references: [] }),
      search_contacts: () => [],
      email_for_name: () => null,
    });
    const r = await reminderLetter(call, { title: 'смета', who, messageId, kind: 'waiting' }, ['anna@work.test']);
    expect(r).toMatchObject({ mode, missing });
    expect(r.out.to).toBe(mode === 'reply_all' ? 'Игорь Белов <ibelov@remont.test>' : '');
    expect(call.calls.some(([c]) => c === 'send_message')).toBe(false);
  });

  it('has no recipient for a bare name nobody knows', async () => {
    const r = await sendFollowUpLetter(fake({ accounts: () => [] }), null, { title: 'x', who: 'Пётр Сидоров', kind: 'mine' });
    expect(r).toMatchObject({ sent: false, to: '' });
  });
});

describe('own signature templates', () => {
  const settings = () => {
    const store: Record<string, string> = {};
    return (async (c: string, a: Record<string, unknown> = {}) => {
      if (c === 'get_setting') return store[String(a.key)] ?? null;
      if (c === 'set_setting') { store[String(a.key)] = String(a.value); return null; }
      throw new Error(c);
    }) as Call;
  };
  it('keeps 24, newest first: the 25th drops the oldest, and a name saved again moves to the front', async () => {
    const call = settings();
    for (let n = 1; n <= 25; n++) await saveOwnTemplate(call, 'Шаблон ' + n, '<p>' + n + '</p>', n);
    let list = await ownTemplates(call);
    expect(list).toHaveLength(24);
    expect([list[0].name, list.at(-1)!.name]).toEqual(['Шаблон 25', 'Шаблон 2']);
    list = await saveOwnTemplate(call, ' Шаблон 10 ', '<p>новый</p>', 100);
    expect([list.length, list[0].id, list[0].html, list.filter((t) => t.name === 'Шаблон 10').length]).toEqual([24, 'own:100', '<p>новый</p>', 1]);
    expect((await saveOwnTemplate(call, '  ', '<p/>', 101))[0].name).toBe('Мой шаблон');
  });
  it('reads broken settings as no templates', async () => {
    const call = (async () => '{"не": "список"') as Call;
    expect(await ownTemplates(call)).toEqual([]);
  });
  it('escapes the person fields and shows placeholders for empty ones', () => {
    const [classic] = layoutTemplates('nobody', { name: '<Анна>', title: '' }, 'W', 'S');
    expect(classic.id).toBe('vorna:classic');
    expect(classic.html).toContain('<strong>&lt;Анна&gt;</strong><br>Должность · Компания');
  });
});

describe('the dictation recorder', () => {
  /** A microphone and an audio graph that hand over whatever blocks the test feeds. */
  function standIn(present: { kind: string; deviceId: string }[] | Error, setUp?: Error) {
    const track = { stop: vi.fn() };
    const processor = { onaudioprocess: null as null | ((e: unknown) => void), connect: vi.fn(), disconnect: vi.fn() };
    const context = {
      sampleRate: 48_000, destination: {}, close: vi.fn(async () => {}),
      createMediaStreamSource: () => ({ connect: vi.fn(), disconnect: vi.fn() }),
      createScriptProcessor: () => { if (setUp) throw setUp; return processor; },
    };
    const asked: MediaStreamConstraints[] = [];
    const media = {
      devices: {
        enumerateDevices: async () => { if (present instanceof Error) throw present; return present; },
        getUserMedia: async (c: MediaStreamConstraints) => { asked.push(c); return { getTracks: () => [track] }; },
      },
      context: () => context,
    } as unknown as Media;
    const feed = (data: Float32Array) => processor.onaudioprocess!({ inputBuffer: { getChannelData: () => data } });
    return { media, asked, track, processor, context, feed };
  }

  it.each([
    ['the chosen microphone when present', 'usb', [{ kind: 'audioinput', deviceId: 'usb' }], { exact: 'usb' }],
    ['the system\'s when the chosen one is gone', 'usb', [{ kind: 'audioinput', deviceId: 'default' }], undefined],
    ['the system\'s when only a camera has that id', 'usb', [{ kind: 'videoinput', deviceId: 'usb' }], undefined],
    ['the system\'s when none was chosen', null, [{ kind: 'audioinput', deviceId: 'usb' }], undefined],
    ['the system\'s when the devices cannot be listed', 'usb', new Error('нет доступа'), undefined],
  ])('records from %s, mono and cleaned', async (_name, chosen, present, deviceId) => {
    localStorage.clear();
    if (chosen) localStorage.setItem('vrk-dev-mic', chosen);
    const bed = standIn(present as never);
    (await startDictation(() => {}, bed.media)).stop();
    expect(bed.asked).toEqual([{ audio: { channelCount: 1, echoCancellation: true, noiseSuppression: true, ...(deviceId ? { deviceId } : {}) } }]);
  });

  it('previews only the last 30 seconds at 16 kHz, hands over the whole recording and releases the microphone', async () => {
    localStorage.clear();
    const bed = standIn([]);
    const levels: number[] = [];
    const recording = await startDictation((l) => levels.push(l), bed.media);
    // 40 seconds at 48 kHz, each sample holding the second it was heard in.
    let heard = 0;
    while (heard < 40 * 48_000) {
      const data = new Float32Array(4096).map((_, i) => Math.floor((heard + i) / 48_000));
      bed.feed(data);
      heard += 4096;
    }
    expect(levels.length).toBe(Math.ceil((40 * 48_000) / 4096));
    expect(levels[0]).toBe(0);
    expect(recording.seconds()).toBeCloseTo(40, 1);
    const preview = recording.samples(previewSeconds);
    expect(preview.length).toBe(480_000);
    expect([preview[0], preview.at(-1)]).toEqual([10, 40]);
    const whole = recording.samples();
    expect(whole.length).toBe(Math.ceil(heard / 3));
    expect([whole[0], whole.at(-1)]).toEqual([0, 40]);
    recording.stop();
    expect([bed.track.stop, bed.processor.disconnect, bed.context.close].map((f) => f.mock.calls.length)).toEqual([1, 1, 1]);
  });

  it('closes the microphone when the audio graph cannot be set up', async () => {
    const bed = standIn([], new Error('нет аудио'));
    await expect(startDictation(() => {}, bed.media)).rejects.toThrow('нет аудио');
    expect(bed.track.stop).toHaveBeenCalled();
  });

  it.each([[0, 0], [0.05, 0.3], [0.5, 1]])('a block at %f reads level %f', (value, level) =>
    expect(levelOf(new Float32Array(4096).fill(value))).toBeCloseTo(level, 5));
});
