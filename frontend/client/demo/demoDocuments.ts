// The demo's document assistant: an edit plan, the written copy, a comparison and the
// duties of the sample gift contract, in the shapes the application answers. Duties go
// to the proposals through the mail mock's own proposal step; no file is really written.

import { dateKey } from '../../planner/russianDates';
import type { DemoLetter } from './mailWorld';

type Args = Record<string, any>;

// A few bytes in place of the document: the demo has no file to open, only its size to show.
const fakeDocx = 'UEsDBBQAAAAIAA==';
const contractSize = 31_744;

function nextThursday(): Date {
  const d = new Date();
  do d.setDate(d.getDate() + 1); while (d.getDay() !== 4);
  d.setHours(11, 0, 0, 0);
  return d;
}

/** The document's own name, whether it is an attachment of a sample letter or a file from disk. */
function documentName(src: Args, letterOf: (id: number) => DemoLetter): string {
  if (typeof src?.name === 'string') return src.name;
  const letter = letterOf(Number(src?.messageId));
  const file = letter.attachments[Number(src?.index)];
  if (!file) throw new Error('Вложение не найдено');
  return file.name;
}

const stem = (name: string) => name.replace(/\.docx$/i, '');

export function documentCommands(letterOf: (id: number) => DemoLetter, propose: (a: Args) => unknown): Record<string, (a: Args) => unknown> {
  const items = [
    { kind: 'edit', p: 4, after: 0, para: 'Расходы по нотариальному удостоверению договора и государственную пошлину несёт Даритель.',
      find: 'несёт Даритель', replace: 'несёт Одаряемый', text: '', why: 'Мария Кравец: госпошлину 0,3 % от кадастровой стоимости платит одаряемый.', ok: true },
    { kind: 'insert', p: 0, after: 6, para: '', find: '', replace: '',
      text: 'Договор подписывается сторонами в присутствии нотариуса; при себе стороны имеют паспорт и выписку из ЕГРН.', why: 'Так условились в переписке о записи к нотариусу.', ok: true },
    { kind: 'edit', p: 2, after: 0, para: 'Даритель безвозмездно передаёт Одаряемому 1/3 доли в праве общей собственности на квартиру.',
      find: 'доли в квартире', replace: 'доли в праве общей собственности', text: '', why: 'Формулировка из проекта нотариуса.', ok: false },
  ];
  return {
    doc_edit_plan: (a) => {
      documentName(a.src, letterOf);
      return {
        summary: 'Две правки по переписке с нотариусом: кто платит госпошлину и как подписывают договор. Третья формулировка в документе не нашлась.',
        cut: false, missing: [], items: structuredClone(items),
        plan: {
          edits: items.filter((i) => i.kind === 'edit').map(({ p, find, replace }) => ({ p, find, replace })),
          insert: items.filter((i) => i.kind === 'insert').map(({ after, text }) => ({ after, text })),
          remove: [],
        },
      };
    },
    doc_edit_apply: (a) => {
      const plan = a.plan ?? {};
      const done = (plan.edits?.length ?? 0) + (plan.insert?.length ?? 0) + (plan.remove?.length ?? 0);
      return { done, file: { name: stem(documentName(a.src, letterOf)) + ' (правки).docx', data: fakeDocx, size: contractSize + 1_200 }, skipped: [] };
    },
    doc_compare: (a) => ({
      changes: [
        { kind: 'changed', p: 4, old: 'Расходы по нотариальному удостоверению договора несёт Даритель.',
          new: 'Расходы по нотариальному удостоверению договора и государственную пошлину несёт Одаряемый.', level: 'важно', note: 'Расходы переложены на вас.' },
        { kind: 'added', p: 6, old: '', new: 'Договор подписывается сторонами в присутствии нотариуса.', level: 'внимание', note: '' },
        { kind: 'changed', p: 1, old: 'г. Москва', new: 'город Москва', level: 'мелочь', note: 'Оформление.' },
      ],
      redline: { name: 'Сравнение — ' + stem(documentName(a.new, letterOf)) + '.docx', data: fakeDocx, size: contractSize + 4_096 },
    }),
    doc_obligations: (a) => {
      documentName(a.src, letterOf);
      const signing = nextThursday();
      const duties = [
        { kind: 'promise_mine', title: 'Оплатить госпошлину — 0,3 % от кадастровой стоимости', date: dateKey(signing), who: 'Анна Соколова', quote: 'государственную пошлину несёт Одаряемый' },
        { kind: 'deadline', title: 'Подписать договор у нотариуса', date: dateKey(signing), who: 'Мария Кравец', quote: 'Запись к нотариусу — в четверг в 11:00' },
        { kind: 'promise_theirs', title: 'Передать документы на долю после регистрации', date: '', who: 'Даритель', quote: 'после государственной регистрации перехода права' },
      ];
      const messageId = Number(a.src?.messageId);
      let added = 0;
      if (messageId) {
        for (const d of duties.filter((x) => x.date)) {
          const answer = propose({ messageId, kind: d.kind, title: d.title, quote: d.quote, who: d.who, start: Math.floor(signing.getTime() / 1000), hasTime: d.kind === 'deadline' });
          if (answer === 'added') added++;
        }
      }
      return { ourSide: 'Одаряемый', duties, added };
    },
    // The application answers the saved path, or nothing when it opened the file.
    doc_output: (a) => (a.save ? 'Загрузки/' + String(a.name ?? 'документ.docx') : null),
  };
}
