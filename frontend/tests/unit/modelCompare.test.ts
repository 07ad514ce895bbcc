// The model comparison's texts and the demo's answer to it: which providers start
// checked, how a run's time and a plan item read, the prompt shown once for all, and
// the demo waiting before it answers one record per chosen provider.

import { afterEach, describe, expect, it, vi } from 'vitest';
import { comparisonInstruction, initiallyChecked, itemLine, itemWhen, secondsText, sentPrompt, type ModelRun, type PlanItem }
  from '../../writing/modelCompare';
import { mockMail } from '../../client/demo/mockMail';

const item = (over: Partial<PlanItem>): PlanItem => ({
  kind: 'meeting', title: 'Встреча по смете', quote: '', withWhom: '', start: 0, hasTime: false, letter: 1,
  dated: false, notes: [], dropped: null, ...over,
});

afterEach(() => vi.useRealTimers());

describe('model comparison', () => {
  it('checks the first three providers', () => {
    const list = ['a', 'b', 'c', 'd'].map((id) => ({ id, name: id.toUpperCase() }));
    expect(initiallyChecked(list)).toEqual(['a', 'b', 'c']);
    expect(initiallyChecked([])).toEqual([]);
  });

  it.each([
    [0, '0.0 с'], [940, '0.9 с'], [1250, '1.3 с'], [61_000, '61.0 с'],
  ])('reads %d ms as %s', (ms, text) => expect(secondsText(ms)).toBe(text));

  it('writes a plan item with its kind, date and counterpart', () => {
    const at = new Date(2031, 2, 12, 15, 0).getTime() / 1000;
    expect(itemLine(item({ start: at, dated: true, hasTime: true, withWhom: 'Анна' })))
      .toBe('Встреча · Встреча по смете · 12.03.2031 15:00 · Анна');
    expect(itemWhen(item({ start: at, dated: true }))).toBe('12.03.2031');
    expect(itemWhen(item({ dated: false }))).toBe('без даты');
    expect(itemLine(item({ kind: 'promise_theirs', title: 'Счёт', withWhom: '  ' }))).toBe('Вам обещали · Счёт · без срока');
    expect(itemLine(item({ kind: 'other', title: 'x' }))).toBe('other · x · без срока');
  });

  it.each([
    ['Отказать', ' перенеси оплату ', 'Решение: Отказать. перенеси оплату'],
    ['Согласиться', '', 'Решение: Согласиться.'],
    [null, 'ответь коротко', 'ответь коротко'],
    [null, '  ', ''],
  ])('puts the decision %s before the instruction %j', (stance, instruction, sent) =>
    expect(comparisonInstruction(stance, instruction)).toBe(sent));

  it('shows the prompt of the first run that sent one', () => {
    const run = (sent: ModelRun['sent']) => ({ sent }) as ModelRun;
    expect(sentPrompt([run([]), run([{ role: 'system', content: 'S' }])])).toEqual([{ role: 'system', content: 'S' }]);
    expect(sentPrompt([])).toEqual([]);
  });

  it('answers in the demo after 900 ms, one record per chosen provider in the list order', async () => {
    const providers = (await mockMail('providers', {})) as { items: { id: string }[] };
    const ids = providers.items.map((p) => p.id);
    vi.useFakeTimers();
    let runs: ModelRun[] | null = null;
    void mockMail('compare_models', { messageIds: [1], task: 'summary', instruction: '', providerIds: [...ids].reverse() })
      .then((r) => { runs = r as ModelRun[]; });
    await vi.advanceTimersByTimeAsync(899);
    expect(runs).toBeNull();
    await vi.advanceTimersByTimeAsync(200);
    expect(runs!.map((r) => r.providerId)).toEqual(ids);
    for (const r of runs!) expect(r).toMatchObject({ error: null, items: [], latencyMs: 900 });
  });
});
