// @vitest-environment jsdom
// The writing views mounted in a page with a stand-in back end: the conversation assistant
// streams its answer, folds the reasoning, sends its earlier turns and names the model,
// makes tasks and proposals of typed requests, offers reply variants, lists the files the
// model read, and lets nothing of a request left on another letter into the next one;
// the request history popup runs, edits, removes and clears a scope's requests;
// dictation appears only where a speech service answers; the writer's side panel jumps
// from an item into its letter and back and keeps its width; the summary editor writes
// at the end of its text through the model, shows a failure without losing the text and offers
// formatting over a selection, its model actions only with a model;
// the writer offers its summary and draft to several models only with model details on and
// the organisation's model not in charge, and hands the comparison the decision and instruction;
// the writer shows facts in their tones with the attached files read, a reopened draft gets
// its whole conversation, both writing windows offer to make a first signature, and the
// reader's assistant leads to the model settings; the writer opens on its given text, saves
// once per change and dates its summary, the compact window writes from the primary mailbox
// and keeps a forward whose only content is the forwarded letter.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';

const bed = vi.hoisted(() => ({
  calls: [] as { cmd: string; args: unknown[] }[],
  handlers: {} as Record<string, (...args: any[]) => unknown>,
}));

vi.mock('../../client/commandClient', () => ({
  mailApi: new Proxy({}, {
    get: (_t, name: string) => (...args: unknown[]) => {
      bed.calls.push({ cmd: name, args });
      const h = bed.handlers[name];
      return h ? Promise.resolve().then(() => h(...args)) : Promise.reject(new Error('команда недоступна: ' + name));
    },
  }),
}));
vi.mock('../../client/events', async (original) => (await import('./standInEvents')).withStandInEvents(await original<object>()));

import ConversationAssistant from '../../writing/ConversationAssistant.svelte';
import WriterSidePanel from '../../writing/WriterSidePanel.svelte';
import SummaryEditor from '../../writing/SummaryEditor.svelte';
import DictationButton from '../../writing/DictationButton.svelte';
import RequestHistory from '../../writing/RequestHistory.svelte';
import { rememberRequest } from '../../writing/requestHistory';
import { replyPrompt } from '../../writing/modelText';
import LetterWriter from '../../writing/LetterWriter.svelte';
import WritingHost from '../../writing/WritingHost.svelte';
import QuickComposer from '../../writing/QuickComposer.svelte';
import LetterReader from '../../mail/LetterReader.svelte';
import { modelsMode } from '../../client/modelsMode.svelte';
import { answerDialog, dialogRequest } from '../../client/dialogs';
import { get } from 'svelte/store';
import { newTarget, takeDown } from './viewHost';
import { listeners, raise } from './standInEvents';

const emit = (name: string, payload: unknown) => { raise(name, payload); flushSync(); };
const settle = async () => { for (let i = 0; i < 6; i++) await tick(); flushSync(); };
const calls = (cmd: string) => bed.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const button = (root: ParentNode, text: string) =>
  [...root.querySelectorAll('button')].find((b) => b.textContent!.trim() === text) as HTMLButtonElement | undefined;

let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;
function show<P extends Record<string, unknown>>(component: any, props: P) {
  shown = mount(component, { target, props });
  flushSync();
  return shown;
}

/** Types a question into the assistant's field and asks it; answers the field. */
async function askTyped(text: string): Promise<HTMLTextAreaElement> {
  const field = target.querySelector('textarea#ask') as HTMLTextAreaElement;
  field.value = text;
  field.dispatchEvent(new Event('input'));
  flushSync();
  button(target, 'Спросить')!.click();
  await settle();
  return field;
}

/** A pending ask_stream call: its request id, and the hand that ends it. */
function pendingAsks() {
  const asks: { requestId: string; question: string; history: unknown; end: (r: unknown) => void; fail: (e: Error) => void }[] = [];
  bed.handlers.askStream = (requestId: string, _id: number, question: string, _ids: number[], history: unknown) =>
    new Promise((end, fail) => asks.push({ requestId, question, history, end, fail }));
  return asks;
}

beforeEach(() => {
  bed.calls.length = 0;
  listeners.clear();
  bed.handlers = { providers: () => ({ items: [{ id: 'p1', name: 'Свой', config: { model: 'fake-model' } }], defaultId: 'p1' }), modelsMode: () => ({}) };
  localStorage.clear();
  modelsMode.details = false;
  target = newTarget();
});
afterEach(() => {
  shown = takeDown(target, shown);
});

describe('the conversation assistant', () => {
  const now = (f: () => void) => f();

  it('shows reasoning, then the answer as it streams, ignoring pieces of other requests, and sends the earlier turn along', async () => {
    const asks = pendingAsks();
    show(ConversationAssistant, { messageId: 7, accountId: 'a1', threadIds: [5, 7], frame: now, onuse: () => {} });
    const field = await askTyped('О чём письмо?');
    expect(target.querySelector('.thinking')?.textContent).toContain('Думаю');
    const { requestId } = asks[0];
    expect(asks[0].history).toEqual([]);

    emit('AskEvent', { requestId, kind: 'thinking', text: 'Читаю письмо…' });
    expect(target.querySelector('.thinking')?.textContent).toContain('Размышляю');
    button(target, 'показать ход мысли')!.click();
    flushSync();
    expect(target.querySelector('.thoughts')?.textContent).toContain('Читаю письмо…');

    emit('AskEvent', { requestId: 'другой', kind: 'text', text: 'ЧУЖОЕ ' });
    emit('AskEvent', { requestId, kind: 'text', text: 'Просят ' });
    expect(target.querySelector('.answer')?.textContent?.trim()).toBe('Просят');
    emit('AskEvent', { requestId, kind: 'text', text: 'договор.' });
    expect(target.querySelector('header b')?.textContent).toBe('Модель отвечает…');
    asks[0].end({ text: 'ответ целиком', model: 'fake-model', masked: false, latencyMs: 1234, sent: [] });
    await settle();
    expect(target.querySelector('header b')?.textContent).toBe('Ответ модели');
    expect(target.querySelector('.answer')?.textContent?.trim()).toBe('Просят договор.');
    expect(field.value).toBe('');

    // The next question goes with the first turn, which the panel lists above it.
    await askTyped('А срок?');
    expect(asks[1].history).toEqual([['О чём письмо?', 'Просят договор.']]);
    expect(target.querySelector('.turns summary')?.textContent).toBe('Ранее в разговоре · 1');
    expect(calls('askStream')[1].slice(1, 4)).toEqual([7, 'А срок?', [5, 7]]);
  });

  it('cleans a prepared reply, names the model and what went to it when details are on, and keeps the question on a failure', async () => {
    modelsMode.details = true;
    const asks = pendingAsks();
    const used: [string, boolean][] = [];
    show(ConversationAssistant, { messageId: 7, frame: now, onuse: (t: string, all: boolean) => used.push([t, all]) });
    await settle();
    expect((target.querySelector('select[aria-label="Модель"]') as HTMLSelectElement).selectedOptions[0].textContent).toBe('Свой · fake-model');
    button(target, 'Подготовь ответ')!.click();
    await settle();
    emit('AskEvent', { requestId: asks[0].requestId, kind: 'text', text: '**Тема:** Re: Смета\nВот ответ:\nИгорь, добрый день!' });
    asks[0].end({ text: '', model: 'fake-model', masked: false, latencyMs: 1234, sent: [{ role: 'system', content: 'S' }, { role: 'user', content: 'Письмо от Игоря' }] });
    await settle();
    expect(target.querySelector('.q')?.textContent).toBe('Подготовь ответ');
    expect(target.querySelector('.privacy')?.textContent).toBe('Отправлено без маскирования · fake-model · 1.2 с · что ушло в модель');
    button(target, 'что ушло в модель')!.click();
    flushSync();
    expect(target.querySelector('.sent pre')?.textContent).toBe('Письмо от Игоря');
    button(target, 'Ответить всем этим текстом')!.click();
    expect(used).toEqual([['Игорь, добрый день!', true]]);

    button(target, 'Закончить разговор')!.click();
    flushSync();
    const field = await askTyped('Что со сроком?');
    asks[1].fail(new Error('Error: у личного ящика нет модели'));
    await settle();
    expect(target.querySelector('[role="alert"]')?.textContent).toBe('у личного ящика нет модели');
    expect(field.value).toBe('Что со сроком?');
    expect(field.disabled).toBe(false);
  });

  it('keeps a question asked twice once in its history popup, runs it again and puts it into the field', async () => {
    const asks = pendingAsks();
    show(ConversationAssistant, { messageId: 7, frame: now });
    for (const q of ['Кто ждёт ответа?', '  кто ждёт ОТВЕТА? ']) {
      await askTyped(q);
      asks[asks.length - 1].end({ text: 'Игорь.' });
      await settle();
    }
    target.querySelector<HTMLButtonElement>('button[aria-label="Последние запросы"]')!.click();
    flushSync();
    const popup = () => document.querySelector('[role="dialog"][aria-label="Последние запросы"]');
    expect(popup()?.querySelector('header')?.textContent).toContain('1 из 20');
    expect(popup()!.querySelector('.run .text')?.textContent).toBe('кто ждёт ОТВЕТА?');
    expect(popup()!.querySelector('.run .muted')?.textContent).toMatch(/^вопрос · \d\d:\d\d$/);
    popup()!.querySelector<HTMLButtonElement>('[title="Повторить запрос"]')!.click();
    await settle();
    expect(popup()).toBeNull();
    expect(asks.map((a) => a.question)).toEqual(['Кто ждёт ответа?', 'кто ждёт ОТВЕТА?', 'кто ждёт ОТВЕТА?']);
    asks[2].end({ text: 'Игорь.' });
    await settle();
    target.querySelector<HTMLButtonElement>('button[aria-label="Последние запросы"]')!.click();
    flushSync();
    popup()!.querySelector<HTMLButtonElement>('[title="В поле — поправить и отправить"]')!.click();
    flushSync();
    expect((target.querySelector('textarea#ask') as HTMLTextAreaElement).value).toBe('кто ждёт ОТВЕТА?');
    expect(asks.length).toBe(3);
  });

  it('runs a request from the history as a question, even one that asked for a reply', async () => {
    const asks = pendingAsks();
    show(ConversationAssistant, { messageId: 7, frame: now });
    await askTyped('Напиши ответ Игорю');
    asks[0].end({ text: 'Тема: Смета\nИгорь, добрый день!' });
    await settle();
    expect(target.querySelector('.answer')?.textContent?.trim()).toBe('Игорь, добрый день!');
    target.querySelector<HTMLButtonElement>('button[aria-label="Последние запросы"]')!.click();
    flushSync();
    expect(document.querySelector('.run .muted')?.textContent).toMatch(/^ответ · /);
    document.querySelector<HTMLButtonElement>('[title="Повторить запрос"]')!.click();
    await settle();
    asks[1].end({ text: 'Тема: Смета\nИгорь просит смету.' });
    await settle();
    expect(target.querySelector('.answer')?.textContent).toContain('Тема: Смета');
  });

  it('makes a task or a proposal of a typed request, titled by the model, else by what the request asks', async () => {
    const at = (d: number, h: number, m: number) => new Date(2026, 2, d, h, m).getTime() / 1000;
    const cases = [
      { request: 'Пожалуйста, заведи задачу: позвонить Игорю', model: '{"title": "Позвонить Игорю по смете", "date": "2026-03-14", "time": ""}',
        command: 'saveTask', args: { id: null, kind: 'todo', title: 'Позвонить Игорю по смете', due: at(14, 9, 0), who: '', remindAt: at(14, 9, 0) - 28_800, messageId: 7 },
        answer: 'Задача создана: «Позвонить Игорю по смете» — срок 14.03.2026. Она в «Задачах», со ссылкой на это письмо.' },
      { request: 'Пожалуйста, заведи задачу: позвонить Игорю', model: 'Не понял просьбу.',
        command: 'saveTask', args: { id: null, kind: 'todo', title: 'позвонить Игорю', due: null, who: '', remindAt: null, messageId: 7 },
        answer: 'Задача создана: «позвонить Игорю». Она в «Задачах», со ссылкой на это письмо.' },
      { request: 'создай встречу по этому письму. Созвон с бухгалтерией',
        model: 'Вот: {"title": "что сделать, коротко, до 120 символов", "date": "2026-03-14", "time": "9:30", "kind": "deadline"}',
        command: 'proposeFromMessage', args: { messageId: 7, kind: 'meeting', title: 'Созвон с бухгалтерией', start: at(14, 9, 30), hasTime: true },
        answer: 'В «Предложениях»: «Созвон с бухгалтерией», 14.03.2026 09:30. Примите его там — встреча попадёт в календарь.' },
    ];
    for (const c of cases) {
      bed.calls.length = 0;
      const asks = pendingAsks();
      bed.handlers.saveTask = () => 41;
      bed.handlers.proposeFromMessage = () => 'added';
      show(ConversationAssistant, { messageId: 7, frame: now });
      await askTyped(c.request);
      expect(asks[0].question).toMatch(new RegExp('^По этой переписке и просьбе пользователя «' + c.request + '» сформулируй '));
      expect(asks[0].history).toEqual([]);
      asks[0].end({ text: c.model });
      await settle();
      expect(calls(c.command)).toEqual([[c.args]]);
      expect(target.querySelector('.answer')?.textContent?.trim()).toBe(c.answer);
      expect((target.querySelector('textarea#ask') as HTMLTextAreaElement).value).toBe('');
      void unmount(shown!);
      shown = null;
    }
  });

  it('puts a reply chip\'s prompt into the field, where a failure leaves it', async () => {
    const asks = pendingAsks();
    show(ConversationAssistant, { messageId: 7, frame: now });
    await settle();
    button(target, 'Уточнить сроки')!.click();
    await settle();
    const field = target.querySelector('textarea#ask') as HTMLTextAreaElement;
    expect(asks[0].question).toBe(replyPrompt('уточнить сроки и что нужно от меня'));
    expect(field.value).toBe(asks[0].question);
    expect(target.querySelector('.q')?.textContent).toBe('Уточнить сроки');
    asks[0].fail(new Error('модель недоступна'));
    await settle();
    expect(target.querySelector('[role="alert"]')?.textContent).toBe('модель недоступна');
    expect(field.value).toBe(asks[0].question);
  });

  it('lets nothing of a request left running on another letter into the next one', async () => {
    const asks = pendingAsks();
    const props = $state({ messageId: 7, frame: now });
    show(ConversationAssistant, props);
    await askTyped('О чём письмо?');
    props.messageId = 8;
    flushSync();
    expect(target.querySelector('.panel')).toBeNull();
    await askTyped('А это письмо о чём?');
    expect(asks.length).toBe(2);
    emit('AskEvent', { requestId: asks[0].requestId, kind: 'text', text: 'СТАРОЕ' });
    asks[0].end({ text: 'СТАРОЕ' });
    await settle();
    expect(target.querySelector('header b')?.textContent).toBe('Модель отвечает…');
    expect(target.querySelector('.answer')).toBeNull();
    emit('AskEvent', { requestId: asks[1].requestId, kind: 'text', text: 'Про договор.' });
    asks[1].end({ text: 'Про договор.' });
    await settle();
    expect(target.querySelector('.answer')?.textContent?.trim()).toBe('Про договор.');
    expect(target.querySelector('.turns')).toBeNull();
  });

  it('offers the model\'s reply variants as chips and lists the attachments it read, a name repeated in two letters twice', async () => {
    const asks = pendingAsks();
    show(ConversationAssistant, { messageId: 7, threadIds: [5, 7], files: ['Смета.xlsx', 'Смета.xlsx', 'скан.pdf'], frame: now });
    await settle();
    button(target, 'Варианты по переписке…')!.click();
    await settle();
    expect(button(target, 'Подбираю…')?.disabled).toBe(true);
    asks[0].end({ text: '1. Согласен.\n- Согласен\n' + 'д'.repeat(61) });
    await settle();
    const chips = [...target.querySelectorAll('.chip[title="Подготовить ответ с этим смыслом"]')] as HTMLButtonElement[];
    expect(chips.map((c) => c.textContent)).toEqual(['Согласен', 'Согласен']);
    expect(button(target, 'Что во вложениях?')).toBeDefined();
    expect(button(target, 'Варианты по переписке…')).toBeUndefined();

    chips[1].click();
    await settle();
    expect(asks[1].question).toBe(replyPrompt('Согласен'));
    emit('AskFiles', { requestId: asks[1].requestId, read: [{ name: 'Смета.xlsx', cut: false }, { name: 'Смета.xlsx', cut: true }], unread: ['скан.pdf'] });
    expect(target.querySelector('.files summary')?.textContent).toBe('Прочитано вложений: 2 · без текста (скан или картинка): 1');
    expect([...target.querySelectorAll('.files li')].map((li) => li.textContent)).toEqual(
      ['Смета.xlsx', 'Смета.xlsx — длинный, прочитано начало', 'скан.pdf — без текста, модель его не видит']);
  });

  it('shows no microphone where no speech service answers', async () => {
    show(ConversationAssistant, { messageId: 7, frame: now });
    await settle();
    expect(target.querySelector('button[aria-label="Диктовка"]')).toBeNull();
    void unmount(shown!);
    bed.handlers.voiceStatus = () => ({ ready: true });
    show(ConversationAssistant, { messageId: 7, frame: now });
    await settle();
    expect((target.querySelector('button[aria-label="Диктовка"]') as HTMLButtonElement).title).toBe('Надиктовать');
  });

  it('previews a recording on each tick and hands over the whole of it when pressed again', async () => {
    bed.handlers.voiceStatus = () => ({ ready: true });
    const transcribed = ['Пред', 'Что просят в письме?'];
    bed.handlers.transcribe = () => ({ text: transcribed.shift() });
    let previewTick = () => {};
    // A preview hears only the last 30 seconds; the end hears the whole recording.
    const recorder = { seconds: () => 2, samples: (last?: number) => (last === 30 ? [0.2] : [0.1, 0.2]), stop: vi.fn() };
    const texts: string[] = [];
    show(DictationButton, { onText: (t: string) => texts.push(t), start: async () => recorder, every: (f: () => void) => { previewTick = f; return () => {}; } });
    await settle();
    const mic = target.querySelector('button[aria-label="Диктовка"]') as HTMLButtonElement;
    mic.click();
    await settle();
    expect(target.querySelector('.note')?.textContent).toBe('Говорите… нажмите ещё раз, чтобы закончить');
    previewTick();
    await settle();
    expect(target.querySelector('.note')?.textContent).toBe('Пред');
    mic.click();
    await settle();
    expect(recorder.stop).toHaveBeenCalled();
    expect(texts).toEqual(['Что просят в письме?']);
    expect(calls('transcribe')).toEqual([[[0.2]], [[0.1, 0.2]]]);
  });

  it('starts a preview only after 1.5 seconds and never while another one runs', async () => {
    bed.handlers.voiceStatus = () => ({ ready: true });
    const answers: ((t: unknown) => void)[] = [];
    bed.handlers.transcribe = () => new Promise((answer) => answers.push(answer));
    let previewTick = () => {};
    let heard = 1;
    const recorder = { seconds: () => heard, samples: () => [heard], stop: vi.fn() };
    show(DictationButton, { onText: () => {}, start: async () => recorder, every: (f: () => void) => { previewTick = f; return () => {}; } });
    await settle();
    (target.querySelector('button[aria-label="Диктовка"]') as HTMLButtonElement).click();
    await settle();
    for (const [at, previews] of [[1, 0], [2.5, 1], [5, 1], [7.5, 1]] as const) {
      heard = at;
      previewTick();
      await settle();
      expect([at, calls('transcribe').length]).toEqual([at, previews]);
    }
    answers[0]({ text: 'Первые слова' });
    await settle();
    heard = 10;
    previewTick();
    await settle();
    expect(calls('transcribe')).toEqual([[[2.5]], [[10]]]);
    expect(target.querySelector('.note')?.textContent).toBe('Первые слова');
  });

  it('turns dictation on first when it is not ready, reporting the download', async () => {
    let ready = false;
    let enabled: () => void = () => {};
    bed.handlers.voiceStatus = () => ({ ready });
    bed.handlers.voiceEnable = () => new Promise<void>((ok) => (enabled = () => { ready = true; ok(); }));
    show(DictationButton, { onText: () => {} });
    await settle();
    const mic = target.querySelector('button[aria-label="Диктовка"]') as HTMLButtonElement;
    expect(mic.title).toBe('Включить диктовку (распознавание на устройстве, ~180 МБ один раз)');
    mic.click();
    await settle();
    expect(mic.disabled).toBe(true);
    emit('VoiceProgress', { phase: 'download', done: 45, total: 180 });
    expect(target.querySelector('.note')?.textContent).toBe('Скачиваю распознавание речи… 25%');
    enabled();
    await settle();
    expect(target.querySelector('.note')).toBeNull();
    expect(mic.title).toBe('Надиктовать');
  });
});

describe('the request history popup', () => {
  const today = new Date(2027, 2, 5, 15, 0);
  function open(props: Record<string, unknown> = {}) {
    const used: string[] = [];
    show(RequestHistory, { scope: 'doc', modes: { ask: 'вопрос', write: 'написать' }, now: () => today,
      onrun: (r: { t: string }) => used.push('run ' + r.t), onedit: (r: { t: string }) => used.push('edit ' + r.t), ...props });
    target.querySelector<HTMLButtonElement>('button[aria-label="Последние запросы"]')!.click();
    flushSync();
    return used;
  }
  const popup = () => document.querySelector('[role="dialog"][aria-label="Последние запросы"]');
  const texts = () => [...popup()!.querySelectorAll('.run')].map((b) => b.textContent!.replace(/\s+/g, ' ').trim());

  it('lists the scope newest first with mode and time, removes one and clears all after asking', async () => {
    rememberRequest('doc', 'Исправь опечатки', 'ask', new Date(2027, 2, 4, 9, 30).getTime());
    rememberRequest('doc', 'Сверь реквизиты', 'write', new Date(2027, 2, 5, 11, 5).getTime());
    rememberRequest('mail', 'Чужой запрос', 'ask', today.getTime());
    open();
    expect(texts()).toEqual(['Сверь реквизиты написать · 11:05', 'Исправь опечатки вопрос · 4 мар, 09:30']);
    popup()!.querySelector<HTMLButtonElement>('[title="Убрать из истории"]')!.click();
    flushSync();
    expect(texts()).toEqual(['Исправь опечатки вопрос · 4 мар, 09:30']);
    expect(popup()!.querySelector('header')?.textContent).toContain('1 из 20');

    // The shared dialog asks; a press on it leaves the list open.
    button(popup()!, 'Очистить историю')!.click();
    flushSync();
    expect(get(dialogRequest)).toMatchObject({ message: 'Очистить всю историю?', ok: 'Очистить', cancel: 'Нет', danger: true });
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    answerDialog(false);
    await settle();
    expect(texts().length).toBe(1);
    button(popup()!, 'Очистить историю')!.click();
    flushSync();
    answerDialog(true);
    await settle();
    expect(popup()!.querySelector('.empty')?.textContent).toBe('Здесь появятся последние 20 запросов — повторить одним нажатием или поправить перед отправкой.');
    expect(JSON.parse(localStorage.getItem('vrk-prompts:history')!)).toEqual({ mail: [expect.objectContaining({ t: 'Чужой запрос' })] });
  });

  it.each([
    ['Escape', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
    ['a press outside', () => document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }))],
  ])('closes on %s and keeps it on a press inside', (_name, leave) => {
    rememberRequest('doc', 'Исправь опечатки', 'ask', today.getTime());
    const used = open();
    popup()!.querySelector('header')!.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    flushSync();
    expect(popup()).not.toBeNull();
    leave();
    flushSync();
    expect(popup()).toBeNull();
    expect(used).toEqual([]);
  });
});

describe('the writer\'s side panel', () => {
  const thread = [
    { id: 11, fromName: 'Игорь Белов', fromAddr: 'belov@remont.test', to: '', cc: '', date: 1_773_000_000, subject: 'Смета', bodyText: 'Смета во вложении, посмотрите до 14 марта.' },
    { id: 12, fromName: '', fromAddr: 'buh@remont.test', to: '', cc: '', date: 1_773_100_000, subject: 'Re: Смета', bodyText: 'Пришлите акт сверки.' },
  ];
  const summary = '**Просят от вас:**\n- прислать акт сверки [2]\n**Сроки:**\n- посмотреть смету до 14 марта [1]\n- оплатить 90 000 руб. [2]';

  function panel(extra: Record<string, unknown> = {}) {
    const replies: string[] = [];
    const frames: (() => void)[] = [];
    show(WriterSidePanel, {
      thread, summary, meta: 'Составлена · fake-model · только что', summaryBusy: false, facts: [], factsBusy: false, factsError: '',
      plainFacts: { facts: [], attachments: [] },
      onsummary: () => {}, onfacts: () => {}, onreply: (item: string) => replies.push(item),
      wait: async () => {}, frame: (f: () => void) => frames.push(f), ...extra,
    });
    return { replies, frames };
  }

  it('lists the summary by section, and an item answers into the instruction without its references', () => {
    const { replies } = panel();
    expect([...target.querySelectorAll('.section h4')].map((h) => h.textContent)).toEqual(['Просят от вас', 'Сроки']);
    expect(target.querySelector('.section')!.classList.contains('tone-ask')).toBe(true);
    button(target.querySelector('.section')!, 'ответить')!.click();
    expect(replies).toEqual(['прислать акт сверки']);
  });

  it('jumps from an item into its letter with its words marked, says when the value is not there, and goes back', async () => {
    const { frames } = panel();
    const letters = target.querySelector('details.letters') as HTMLDetailsElement;
    const point = target.querySelectorAll('.section')[1].querySelector('li')!;
    (point.querySelector('button.ref, button[title^="Письмо 1"]') as HTMLButtonElement).click();
    await settle();
    expect(letters.open).toBe(true);
    expect(target.querySelector('#letter-1 mark')?.textContent).toBe('14 марта');
    expect(target.textContent).not.toContain('В тексте письма значения нет');

    // The amount is in no letter's text: the panel says so and shows the item with it marked.
    const second = target.querySelectorAll('.section')[1].querySelectorAll('li')[1];
    (second.querySelector('button[title^="Письмо 2"]') as HTMLButtonElement).click();
    await settle();
    expect(target.querySelector('.missing')?.textContent).toContain('В тексте письма значения нет — скорее всего, оно во вложении');
    expect(target.querySelector('.missing mark')?.textContent).toBe('90 000');

    button(target, 'Назад к разбору')!.click();
    flushSync();
    expect(letters.open).toBe(false);
    while (frames.length) frames.shift()!();
    expect(second.classList.contains('flash')).toBe(true);
  });

  it('keeps its width within bounds and on this device', () => {
    localStorage.setItem('vrk.writer.side', '900');
    panel();
    const side = target.querySelector('aside.side') as HTMLElement;
    expect(side.style.width).toBe('760px');
    button(target, 'Сузить панель')!.click();
    flushSync();
    expect(side.style.width).toBe('340px');
    expect(localStorage.getItem('vrk.writer.side')).toBe('340');
    expect(button(target, 'Расширить панель')!.title).toBe('Расширить — письма с оформлением');
  });

  it('shows a summary without known sections whole, and a new letter has no conversation', () => {
    panel({ summary: '**Контекст**\n- смета согласована' });
    expect(target.querySelector('.section')).toBeNull();
    expect(target.querySelector('.summary')?.textContent).toContain('смета согласована');
    void unmount(shown!);
    panel({ thread: [] });
    expect(target.textContent).toContain('Новое письмо — переписки нет. Опишите внизу, что нужно написать.');
  });
});

describe('the summary editor', () => {
  function editor(rewrite: (kind: string, fragment: string, instruction: string) => Promise<string>) {
    // The value is bound: the editor writes it back through the setter.
    const props = { text: '## Итог\n\nДоговорились о смете.' };
    show(SummaryEditor, { get value() { return props.text; }, set value(v: string) { props.text = v; }, full: true, rewrite });
    return props;
  }
  const press = (b: HTMLButtonElement) => b.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));

  it('writes at the end of its text what the model answers for an instruction, busy meanwhile', async () => {
    let answer: (text: string) => void = () => {};
    const asked: string[][] = [];
    const props = editor((kind, fragment, instruction) => { asked.push([kind, fragment, instruction]); return new Promise((ok) => (answer = ok)); });
    expect(target.querySelector('.prose h2')?.textContent).toBe('Итог');
    press(button(target, 'Написать здесь')!);
    flushSync();
    const input = target.querySelector('.instruction input') as HTMLInputElement;
    input.value = 'Следующие шаги';
    input.dispatchEvent(new Event('input'));
    flushSync();
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
    expect(asked).toEqual([['write', 'Итог\nДоговорились о смете.', 'Следующие шаги']]);
    expect(target.querySelector('.busy')?.textContent).toBe('Пишу по стенограмме…');
    expect(target.querySelector('.prose')?.getAttribute('contenteditable')).toBe('false');
    answer('- прислать акт до пятницы');
    await settle();
    expect(target.querySelector('.busy')).toBeNull();
    expect(props.text.trimEnd()).toBe('## Итог\n\nДоговорились о смете.\n\n- прислать акт до пятницы');
  });

  it('offers formatting over a selection, and the model\'s actions only with a model', async () => {
    // The page has no layout here: every piece of text stands at one spot.
    const spot = { left: 10, right: 20, top: 10, bottom: 20, width: 10, height: 10, x: 10, y: 10 } as DOMRect;
    const ranges = Range.prototype as { getClientRects?: () => unknown; getBoundingClientRect?: () => DOMRect };
    ranges.getClientRects = () => [spot];
    ranges.getBoundingClientRect = () => spot;
    for (const [rewrite, actions] of [
      [undefined, []],
      [() => Promise.resolve(''), ['Короче', 'Подробнее', 'Официальнее', 'Для клиента', 'Списком', 'Таблицей', 'Исправить', 'Своё…']],
    ] as const) {
      show(SummaryEditor, { value: 'Договорились о смете.', rewrite });
      const prose = target.querySelector('.prose') as HTMLElement;
      prose.focus();
      const words = document.createRange();
      words.setStart(prose.querySelector('p')!.firstChild!, 0);
      words.setEnd(prose.querySelector('p')!.firstChild!, 11);
      document.getSelection()!.removeAllRanges();
      document.getSelection()!.addRange(words);
      document.dispatchEvent(new Event('selectionchange'));
      await settle();
      const menu = target.querySelector('.selection-menu');
      expect([...menu!.querySelectorAll('button:not(.ai)')].map((b) => b.getAttribute('title'))).toEqual(
        ['Жирный', 'Курсив', 'Зачеркнуть', 'Ссылка', 'Список', 'Нумерованный список', 'Цитата']);
      expect([...menu!.querySelectorAll('button.ai')].map((b) => b.textContent)).toEqual(actions);
      void unmount(shown!);
      shown = null;
    }
    delete ranges.getClientRects;
    delete ranges.getBoundingClientRect;
  });

  it('shows a failed request and leaves the text as it was', async () => {
    const props = editor(() => Promise.reject(new Error('Error: модель не ответила')));
    press(button(target, 'Написать здесь')!);
    flushSync();
    (button(target, 'Риски и как их снять') as HTMLButtonElement).click();
    await settle();
    expect(target.querySelector('[role="alert"]')?.textContent).toContain('модель не ответила');
    expect(props.text).toBe('## Итог\n\nДоговорились о смете.');
    expect(target.querySelector('.prose')?.getAttribute('contenteditable')).toBe('true');
  });
});

describe('model comparison in the writer', () => {
  const letter = { id: 11, accountId: 'a1', fromName: 'Игорь', fromAddr: 'igor@x.ru', to: 'me@x.ru', cc: '', date: 1_700_000_000, subject: 'Смета', bodyText: 'Пришлите смету' };
  const compareButtons = () => [...target.querySelectorAll('.compare-offer button')].map((b) => b.textContent);
  let closed: boolean[];

  function writer(thread = [letter], boxes: { accountId: string; source: string }[] = []) {
    // The store loads once per page; its mailbox sources are set as a load would.
    modelsMode.boxes = boxes;
    bed.handlers.providers = () => ({ items: [{ id: 'p1', name: 'Первая' }, { id: 'p2', name: 'Вторая' }] });
    bed.handlers.compareModels = () => [];
    closed = [];
    show(LetterWriter, {
      accounts: [{ id: 'a1', provider: 'imap', email: 'me@x.ru', label: 'Работа', senderName: 'Я' }], from: 'a1',
      out: { to: 'igor@x.ru', cc: '', subject: 'Re: Смета', body: '', html: null, inReplyTo: null, references: [] },
      mode: 'reply', source: letter, thread, onsettings: () => {}, onclose: (saved: boolean) => closed.push(saved), onsent: () => {}, onquick: () => {},
    });
  }
  function instruct(text: string) {
    const field = target.querySelector('textarea[aria-label="Что написать"]') as HTMLTextAreaElement;
    field.value = text;
    field.dispatchEvent(new Event('input'));
    flushSync();
  }

  it('offers the summary with a conversation and the draft with an instruction, only with details on and own models', async () => {
    writer();
    await settle();
    instruct('ответь коротко');
    expect(compareButtons()).toEqual([]);

    modelsMode.details = true;
    flushSync();
    expect(compareButtons()).toEqual(['Сравнить сводку на разных моделях', 'Этот же черновик на разных моделях']);
    instruct('   ');
    expect(compareButtons()).toEqual(['Сравнить сводку на разных моделях']);
    unmount(shown!);

    // The organisation's model answers for this mailbox: nothing to compare.
    writer([letter], [{ accountId: 'a1', source: 'org' }]);
    await settle();
    instruct('ответь коротко');
    expect(compareButtons()).toEqual([]);
    unmount(shown!);

    // A new letter has no conversation to summarise.
    writer([]);
    await settle();
    instruct('ответь коротко');
    expect(compareButtons()).toEqual(['Этот же черновик на разных моделях']);
  });

  it('runs the draft on the chosen models with the decision and instruction, and Escape closes only the comparison', async () => {
    modelsMode.details = true;
    writer();
    await settle();
    button(target, 'Отказать')!.click();
    instruct('  перенеси оплату на май ');
    button(target, 'Этот же черновик на разных моделях')!.click();
    await settle();
    const dialog = target.querySelector('[role="dialog"][aria-label="Черновик ответа"]')!;
    button(dialog, 'Запустить')!.click();
    await settle();
    expect(calls('compareModels')).toEqual([[[11], 'draft', 'Решение: Отказать. перенеси оплату на май', ['p1', 'p2']]]);

    dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await settle();
    expect(target.querySelector('[aria-label="Черновик ответа"]')).toBeNull();
    expect(closed).toEqual([]);

    button(target, 'Сравнить сводку на разных моделях')!.click();
    await settle();
    expect(target.querySelector('[role="dialog"][aria-label="Сводка переписки"]')).not.toBeNull();
  });
});

describe('the writer\'s facts and conversation', () => {
  const letters = [
    { id: 11, accountId: 'a1', threadKey: 'смета', fromName: 'Игорь', fromAddr: 'igor@x.ru', to: 'me@x.ru', cc: 'buh@x.ru', date: 1_700_000_000,
      subject: 'Смета', bodyText: 'Пришлите смету' },
    { id: 12, accountId: 'a1', threadKey: 'смета', fromName: 'Игорь', fromAddr: 'igor@x.ru', to: 'me@x.ru', cc: '', date: 1_700_100_000,
      subject: 'Re: Смета', bodyText: 'Реквизиты во вложении' },
  ];
  const accounts = [{ id: 'a1', provider: 'imap', email: 'me@x.ru', label: 'Работа', senderName: 'Я' }];
  const out = { to: 'igor@x.ru', cc: '', subject: 'Re: Смета', body: '', html: null, inReplyTo: null, references: [] };
  const writerProps = { accounts, from: 'a1', out, mode: 'reply', onsettings: () => {}, onclose: () => {}, onsent: () => {}, onquick: () => {} };

  it('shows each fact in its tone, accounts as requisites, and the files the values were looked for in', async () => {
    bed.handlers.threadFacts = () => ({
      facts: [{ kind: 'счёт', value: '40702810900000012345 · БИК 044525225', context: '', letters: [2] },
        { kind: 'сумма', value: '90 000 руб.', context: '…оплатить 90 000 руб.…', letters: [1] }],
      attachments: [[2, 'реквизиты.txt', 120]],
    });
    bed.handlers.threadFactsAi = () => [{ kind: 'договорились', value: 'смета до пятницы', letters: [1] }, { kind: 'риск', value: 'сдвиг', letters: [2] }];
    show(LetterWriter, { ...writerProps, source: letters[1], thread: letters });
    await settle();
    expect(calls('threadFacts')).toEqual([[[11, 12]]]);
    expect([...target.querySelectorAll('.fact')].map((f) => f.className.match(/tone-\w+/)?.[0])).toEqual(['tone-deal', 'tone-risk']);
    expect([...target.querySelectorAll('.value')].map((f) => f.className.match(/tone-\w+/)?.[0])).toEqual(['tone-requisites', 'tone-money']);
    expect(target.querySelector('.files')?.textContent).toBe('Учтены вложения: реквизиты.txt [2]');
  });

  it('reopens a draft of a reply with the conversation its letter belongs to', async () => {
    bed.handlers.message = () => letters[0];
    bed.handlers.thread = () => letters;
    const payload = JSON.stringify({ writer: true, out, html: '<p>Черновик</p>', files: [], forwardOn: false });
    show(WritingHost, { request: { draft: { id: 5, accountId: 'a1', mode: 'reply', sourceId: 11, payload } }, accounts,
      onclose: () => {}, ontoast: () => {}, onsettings: () => {} });
    await settle();
    expect(calls('thread')).toEqual([['a1', 'смета', true]]);
    expect(target.querySelector('details.letters summary')?.textContent).toBe('Письма переписки · 2');
    expect(calls('threadFacts')).toEqual([[[11, 12]]]);
  });

  it('a reply asked for with a file starts with it attached', async () => {
    bed.handlers.signatures = () => [];
    const file = { name: 'Договор (правки).docx', mime: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', data: 'UEsD', size: 2048 };
    show(WritingHost, { request: { mode: 'reply', source: letters[1], thread: letters, files: [file] }, accounts,
      onclose: () => {}, ontoast: () => {}, onsettings: () => {} });
    await settle();
    expect([...target.querySelectorAll('.attachments .file .name')].map((n) => n.textContent)).toEqual(['Договор (правки).docx']);
  });

  it('offers to make the first signature where there is none, in both writing windows', async () => {
    const asked: string[] = [];
    const lastChoice = () => [...target.querySelectorAll('select[aria-label="Подпись"] option')].at(-1)?.textContent;
    for (const signatures of [[], [{ id: 1, name: 'Основная', html: '', text: 'Я', isDefault: true }]]) {
      bed.handlers.signatures = () => signatures;
      show(QuickComposer, { accounts, accountId: 'a1', onsent: () => {}, onclose: () => {}, onexpand: () => {}, onsignatures: () => asked.push('quick') });
      await settle();
      expect(lastChoice()).toBe(signatures.length ? 'Настроить подписи…' : 'Создать подпись…');
      const select = target.querySelector('select[aria-label="Подпись"]') as HTMLSelectElement;
      select.value = '*';
      select.dispatchEvent(new Event('change', { bubbles: true }));
      expect(select.value).toBe(signatures.length ? '1' : '');
      unmount(shown!);
      show(LetterWriter, { ...writerProps, source: null, thread: [], mode: 'new', onsettings: (at: string) => asked.push(at) });
      await settle();
      expect(lastChoice()).toBe(signatures.length ? 'Настроить подписи…' : 'Создать подпись…');
      unmount(shown!);
    }
    shown = null;
    expect(asked).toEqual(['quick', 'quick']);
  });

  it('lets the reader\'s assistant lead to the model settings', async () => {
    bed.handlers.providers = () => ({ items: [], defaultId: null });
    const opened: string[] = [];
    const letter = { ...letters[0], seen: true, snippet: '', bodyHtml: null, fullLoaded: true, attachments: [], alerts: [] };
    show(LetterReader, { messages: [letter], onmove: () => {}, onsender: () => {}, onreply: () => {}, onresolve: () => {},
      onsettings: () => opened.push('model') });
    await settle();
    button(target, 'Модель не подключена — ответит демо без сети. Подключить')!.click();
    expect(opened).toEqual(['model']);
  });

  it('keeps the assistant behind «Помощник по письму» on a narrow screen', async () => {
    bed.handlers.providers = () => ({ items: [], defaultId: null });
    const letter = { ...letters[0], seen: true, snippet: '', bodyHtml: null, fullLoaded: true, attachments: [], alerts: [] };
    show(LetterReader, { messages: [letter], narrow: true, onmove: () => {}, onsender: () => {}, onreply: () => {}, onresolve: () => {} });
    await settle();
    const assistant = () => target.querySelector('textarea');
    expect(assistant()).toBeNull();
    button(target, 'Помощник по письму')!.click();
    await settle();
    expect(assistant()).not.toBeNull();
    button(target, 'Помощник по письму')!.click();
    await settle();
    expect(assistant()).toBeNull();
  });
});

describe('opening, saving and closing a letter', () => {
  const accounts = [{ id: 'a1', provider: 'imap', email: 'me@x.ru', label: 'Работа', senderName: 'Я' }];
  const out = { to: '', cc: '', subject: '', body: '', html: null, inReplyTo: null, references: [] };
  const writerProps = { accounts, from: 'a1', out, mode: 'new', source: null, thread: [], onsettings: () => {}, onclose: () => {}, onsent: () => {}, onquick: () => {} };
  const typeInto = (selector: string, text: string) => {
    const field = target.querySelector(selector) as HTMLInputElement;
    field.value = text;
    field.dispatchEvent(new Event('input'));
    flushSync();
  };
  afterEach(() => vi.useRealTimers());

  it('opens the writer on the text it was given, and saves once a second after a change however the id comes back', async () => {
    show(LetterWriter, { ...writerProps, typed: 'Добрый день, Игорь' });
    await settle();
    expect((target.querySelector('textarea[aria-label="Что написать"]') as HTMLTextAreaElement).placeholder)
      .toBe('Что изменить в черновике? Например: добавь, что оплату подтвердим в пятницу');
    unmount(shown!);

    vi.useFakeTimers();
    bed.handlers.saveDraft = () => 40;
    show(LetterWriter, writerProps);
    await settle();
    typeInto('input[aria-label="Тема"]', 'Смета');
    await vi.advanceTimersByTimeAsync(999);
    expect(calls('saveDraft')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    await vi.advanceTimersByTimeAsync(5000);
    await settle();
    expect(calls('saveDraft').map(([d]) => d)).toEqual([expect.objectContaining({ id: null, subject: 'Смета' })]);
    expect(target.querySelector('.hint')?.textContent).toMatch(/^Черновик сохраняется\. /);
  });

  it('dates a cached summary by the day before as «вчера»', async () => {
    const letter = { id: 11, accountId: 'a1', fromName: 'Игорь', fromAddr: 'igor@x.ru', to: 'me@x.ru', cc: '', date: 1_700_000_000, subject: 'Смета', bodyText: 'Пришлите смету' };
    bed.handlers.cachedSummary = () => ({ text: 'Игорь просит смету.', model: 'fake-model', createdAt: Date.now() / 1000 - 86_400 - 60 });
    show(LetterWriter, { ...writerProps, mode: 'reply', source: letter, thread: [letter] });
    await settle();
    expect(target.querySelector('.meta')?.textContent).toBe('Из кэша · fake-model · вчера');
  });

  it('writes a new letter from the mailbox of the user\'s primary address', async () => {
    const three = [
      { id: 'd', provider: 'demo', email: 'demo@x.ru', label: 'Демо' },
      { id: 'a1', provider: 'imap', email: 'me@x.ru', label: 'Работа' },
      { id: 'a2', provider: 'imap', email: 'Boss@Firm.ru', label: 'Фирма' },
    ];
    for (const [primary, sender] of [['boss@firm.ru', 'a2'], ['', 'a1']]) {
      bed.handlers.ownerInfo = () => ({ names: [], addrs: [], primary });
      bed.handlers.signatures = () => [];
      show(QuickComposer, { accounts: three, onsent: () => {}, onclose: () => {}, onexpand: () => {}, onsignatures: () => {} });
      await settle();
      expect((target.querySelector('select[aria-label="От"]') as HTMLSelectElement).value).toBe(sender);
      unmount(shown!);
    }
    shown = null;
  });

  it('reopens a forward with its attachments switch as it was left, through both windows, and sends accordingly', async () => {
    const letter = { id: 11, accountId: 'a1', fromName: 'Игорь', fromAddr: 'igor@x.ru', to: 'me@x.ru', cc: '', date: 1_700_000_000,
      subject: 'Смета', bodyText: 'Смета во вложении', attachments: [{ name: 'смета.xlsx', size: 2048 }] };
    bed.handlers.message = () => letter;
    bed.handlers.signatures = () => [];
    bed.handlers.saveDraft = () => 5;
    bed.handlers.send = () => null;
    bed.handlers.deleteDraft = () => null;
    const switchOn = () => (target.querySelector('label.forward input') as HTMLInputElement).checked;
    for (const writer of [false, true]) {
      const payload = JSON.stringify({ writer, out: { ...out, to: 'boss@x.ru', subject: 'Fwd: Смета' }, html: '<p>Посмотрите</p>', files: [], forwardOn: false });
      show(WritingHost, { request: { draft: { id: 5, accountId: 'a1', mode: 'forward', sourceId: 11, payload } }, accounts,
        onclose: () => {}, ontoast: () => {}, onsettings: () => {} });
      await settle();
      expect(switchOn()).toBe(false);
      button(target, writer ? 'Компактно' : 'Режим письма')!.click();
      await settle();
      expect(switchOn()).toBe(false);
      unmount(shown!);
    }
    shown = null;
    show(QuickComposer, { mode: 'forward', source: letter, accounts, accountId: 'a1', initialOut: { ...out, to: 'boss@x.ru', body: 'x' },
      initialForwardOn: false, onsent: () => {}, onclose: () => {}, onexpand: () => {}, onsignatures: () => {} });
    await settle();
    button(target, 'Отправить')!.click();
    await settle();
    expect(calls('send').map(([, o]) => (o as { forwardOf: unknown }).forwardOf)).toEqual([null]);
  });

  it('keeps a reopened forward whose only content is the forwarded letter', async () => {
    const body = '\n\n---------- Пересылаемое сообщение ----------\nОт: Игорь <igor@x.ru>\nДата: вчера\nТема: \nКому: me@x.ru\n\nСмета в силе.';
    bed.handlers.signatures = () => [];
    bed.handlers.saveDraft = () => 5;
    bed.handlers.deleteDraft = () => null;
    const closed: boolean[] = [];
    show(QuickComposer, { mode: 'forward', accounts, accountId: 'a1', initialOut: { ...out, body }, draftId: 5,
      onsent: () => {}, onclose: (saved: boolean) => closed.push(saved), onexpand: () => {}, onsignatures: () => {} });
    await settle();
    button(target, 'Отмена')!.click();
    await settle();
    expect(closed).toEqual([true]);
    expect(calls('deleteDraft')).toEqual([]);
  });
});
