// A letter made into a task or a proposal: the kind its wording suggests, the prompt's
// first text, the exact calls and the notice each outcome ends with.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({ saveTask: vi.fn(), proposeFromMessage: vi.fn() }));
const prompt = vi.hoisted(() => ({ answer: null as string | null, asked: [] as unknown[][] }));
vi.mock('../../client/commandClient', () => ({ mailApi: api }));
vi.mock('../../client/dialogs', () => ({
  promptDialog: (...args: unknown[]) => { prompt.asked.push(args); return Promise.resolve(prompt.answer); },
}));

import { proposalFromLetter, proposalKind, promptStart, taskFromLetter } from '../../mail/letterTasks';

const letter = { id: 42, subject: '  Договор\n\tпоставки ' };

describe('the kind of a proposal', () => {
  it.each([
    ['Встреча в четверг', 'meeting'], ['созвон с Анной', 'meeting'], ['Звонок клиенту', 'meeting'],
    ['СОВЕЩАНИЕ отдела', 'meeting'], ['планёрка', 'meeting'], ['Планерка в 10', 'meeting'],
    ['Срок сдачи отчёта', 'deadline'], ['Отчёт до 5-го', 'deadline'], ['оплатить до20.11', 'deadline'],
    ['Дедлайн по смете', 'deadline'], ['Созвон до 5-го', 'meeting'],
    ['Прислать договор', 'request'], ['Ждём ответа до пятницы', 'request'], ['Подробности в п.2', 'request'],
    ['Кудо 5 штук', 'request'],
  ])('%s → %s', (text, kind) => expect(proposalKind(text)).toBe(kind));
});

describe('from the letter menu', () => {
  const toast = vi.fn();
  const fail = vi.fn();
  beforeEach(() => {
    vi.clearAllMocks();
    prompt.asked = [];
  });

  it('starts the prompt from the marked text, else the subject, on one line and short', () => {
    expect(promptStart(letter, '')).toBe('Договор поставки');
    expect(promptStart(letter, 'а\n\nб')).toBe('а б');
    expect(promptStart(letter, 'я'.repeat(300))).toHaveLength(200);
  });

  it('makes a task tied to the letter', async () => {
    prompt.answer = '  Подписать договор ';
    api.saveTask.mockResolvedValue(7);
    await taskFromLetter(letter, 'ц'.repeat(5000), toast, fail);
    expect(prompt.asked[0]).toEqual(['Задача из письма — что сделать?', 'ц'.repeat(200), 'Создать задачу']);
    expect(api.saveTask).toHaveBeenCalledWith({
      id: null, kind: 'todo', title: 'Подписать договор', due: null, who: '', remindAt: null, messageId: 42,
      quote: 'ц'.repeat(4000),
    });
    expect(toast).toHaveBeenCalledWith('Задача создана — в «Задачах», со ссылкой на письмо', null, 4000);

    prompt.answer = '   ';
    await taskFromLetter(letter, '', toast, fail);
    expect(api.saveTask).toHaveBeenCalledTimes(1);

    prompt.answer = 'Подписать';
    api.saveTask.mockRejectedValue(new Error('не найдено: письмо'));
    await taskFromLetter(letter, '', toast, fail);
    expect(fail).toHaveBeenCalledWith('не найдено: письмо');
  });

  it.each([
    ['added', 'Добавлено в «Предложения» — примите там'],
    ['calendar', 'Такая встреча уже в календаре'],
    ['duplicate', 'Такое предложение уже есть'],
    [null, 'Такое предложение уже есть'],
  ])('proposes and tells what became of it: %s', async (outcome, notice) => {
    prompt.answer = 'Созвон по договору';
    api.proposeFromMessage.mockResolvedValue(outcome);
    await proposalFromLetter(letter, 'Давайте созвонимся', toast, fail);
    expect(prompt.asked[0]).toEqual(['Предложение из письма — о чём?', 'Давайте созвонимся', 'В «Предложения»']);
    expect(api.proposeFromMessage).toHaveBeenCalledWith({
      messageId: 42, kind: 'meeting', title: 'Созвон по договору', quote: 'Давайте созвонимся',
    });
    expect(toast).toHaveBeenCalledWith(notice, null, 4000);
  });
});
