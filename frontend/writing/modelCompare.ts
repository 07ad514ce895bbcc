// What the model comparison shows besides its layout: the task titles, which
// providers start checked, a run's time, the line of one plan item, and when and with
// what instruction a view offers it. Asking the providers is the back end's `compare_models`.

import { orgModelFor, type modelsMode } from '../client/modelsMode.svelte';

export type CompareTask = 'summary' | 'draft' | 'plan';

export const compareTaskTitles: Record<CompareTask, string> = {
  summary: 'Сводка переписки',
  draft: 'Черновик ответа',
  plan: 'Разбор: встречи и задачи',
};

export interface ProviderEntry { id: string; name: string }

export interface PlanItem {
  kind: string;
  title: string;
  quote: string;
  withWhom: string;
  start: number;
  hasTime: boolean;
  letter: number | null;
  dated: boolean;
  notes: string[];
  dropped: string | null;
}

export interface ModelRun {
  providerId: string;
  name: string;
  model: string;
  text: string;
  latencyMs: number;
  error: string | null;
  items: PlanItem[];
  sent: { role: string; content: string }[];
}

/** The first three providers are checked when the comparison opens. */
export const initiallyChecked = (providers: ProviderEntry[]): string[] => providers.slice(0, 3).map((p) => p.id);

/** Seconds with one decimal: 1234 ms reads "1.2 с". */
export const secondsText = (ms: number): string => (Math.max(0, ms) / 1000).toFixed(1) + ' с';

const kindLabels: Record<string, string> = {
  meeting: 'Встреча',
  deadline: 'Срок',
  request: 'Вас просят',
  promise_mine: 'Вы обещали',
  promise_theirs: 'Вам обещали',
};
export const planKindLabel = (kind: string): string => kindLabels[kind] ?? kind;

const two = (n: number) => String(n).padStart(2, '0');

/** The item's moment in the page's time: "12.03.2031 15:00", "12.03.2031", or what it lacks. */
export function itemWhen(item: PlanItem): string {
  if (!item.dated) return item.kind === 'meeting' ? 'без даты' : 'без срока';
  const d = new Date(item.start * 1000);
  const day = `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()}`;
  return item.hasTime ? `${day} ${two(d.getHours())}:${two(d.getMinutes())}` : day;
}

/** "Встреча · Встреча по смете · 12.03.2031 15:00 · Анна". */
export function itemLine(item: PlanItem): string {
  const parts = [planKindLabel(item.kind), item.title, itemWhen(item)];
  return parts.join(' · ') + (item.withWhom.trim() ? ' · ' + item.withWhom : '');
}

/** The messages every provider was sent: the first run that reports any. */
export const sentPrompt = (runs: ModelRun[]): ModelRun['sent'] => runs.find((r) => r.sent?.length)?.sent ?? [];

/** Models are compared only with their details shown and when the organisation's model does not answer for the mailbox. */
export const comparisonOffered = (mode: typeof modelsMode, accountId: string): boolean => mode.details && !orgModelFor(mode, accountId);

/** The writer's instruction as the compared models get it: "Решение: Отказать. <instruction>", empty parts left out. */
export function comparisonInstruction(stance: string | null, instruction: string): string {
  return [stance ? 'Решение: ' + stance + '.' : '', instruction.trim()].filter(Boolean).join(' ');
}
