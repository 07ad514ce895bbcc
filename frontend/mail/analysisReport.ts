// The report of a thread's analysis into proposals as the back end answers it, and the
// words the reader shows for it. Showing the report is ThreadReport's; asking is the card's.

export interface AnalyzeItem { kind: string; title: string; quote: string; dated: boolean; outcome: string; notes: string[] }
export interface AnalyzeReport {
  added: number; letters: number; lastFrom: string; signals: string[]; wasAnalyzed: boolean;
  model: string; raw: string; items: AnalyzeItem[]; fallback: string;
}

const kindLabels: Record<string, string> = {
  meeting: 'Встреча', deadline: 'Срок', request: 'Вас просят', promise_mine: 'Вы обещали', promise_theirs: 'Вам обещали',
};

export const kindLabel = (kind: string) => kindLabels[kind] ?? kind;

/** The card's note once the analysis answered. */
export const analysisNote = (report: AnalyzeReport) =>
  report.added ? `Найдено: ${report.added} — в «Предложениях»` : 'Новых предложений нет — см. разбор';

export function reportSummary(report: AnalyzeReport): string {
  return (report.added ? `Добавлено предложений: ${report.added}.` : 'Новых предложений нет.')
    + ` Писем в цепочке: ${report.letters}, последнее — от ${report.lastFrom}.`
    + (report.wasAnalyzed ? ' Эта переписка уже разбиралась раньше.' : '');
}

export const isDropped = (item: AnalyzeItem) => item.outcome.startsWith('отброшено');
