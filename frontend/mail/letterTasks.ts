// Turning a letter into a task or a proposal from the letter menu: the prompt's first
// text, the kind a proposal's wording suggests, the calls and the notices they end with.
// The menu itself and where its entries stand are the mail section's.

import { mailApi } from '../client/commandClient';
import { errorText } from '../client/commandError';
import { promptDialog } from '../client/dialogs';
import type { MenuItem } from '../shell/contextMenu';

export interface LetterRef { id: number; subject: string }
export type ProposalKind = 'meeting' | 'deadline' | 'request';

/** Enough of a quote to recognise the passage; the back end keeps no more of it either. */
const quoteChars = 4000;
const titleChars = 200;
const noticeMs = 4000;

const meetingWords = /встреч|созвон|звонок|совещан|планёрк|планерк/i;
// "до" counts only as a word of its own: "до 5-го", "до 20.11".
const deadlineWords = /срок|дедлайн|(?:^|[^\p{L}])до\s*\d/iu;

export function proposalKind(text: string): ProposalKind {
  if (meetingWords.test(text)) return 'meeting';
  if (deadlineWords.test(text)) return 'deadline';
  return 'request';
}

/** The prompt starts from the marked text, else the subject, on one line. */
export function promptStart(letter: LetterRef, selection: string): string {
  return (selection || letter.subject || '').replace(/\s+/g, ' ').trim().slice(0, titleChars);
}

export function proposalNotice(outcome: unknown): string {
  if (outcome === 'added') return 'Добавлено в «Предложения» — примите там';
  if (outcome === 'calendar') return 'Такая встреча уже в календаре';
  return 'Такое предложение уже есть';
}

type Toast = (text: string, undo?: (() => void) | null, ms?: number) => void;
type Failure = (text: string) => void;

export async function taskFromLetter(letter: LetterRef, selection: string, toast: Toast, fail: Failure): Promise<void> {
  const answer = await promptDialog('Задача из письма — что сделать?', promptStart(letter, selection), 'Создать задачу');
  const title = answer?.trim();
  if (!title) return;
  try {
    await mailApi.saveTask({
      id: null, kind: 'todo', title, due: null, who: '', remindAt: null, messageId: letter.id,
      quote: selection.slice(0, quoteChars),
    });
    toast('Задача создана — в «Задачах», со ссылкой на письмо', null, noticeMs);
  } catch (e) {
    fail(errorText(e));
  }
}

/** `proposed` runs once the proposal is stored, so the proposals' count can follow. */
export async function proposalFromLetter(letter: LetterRef, selection: string, toast: Toast, fail: Failure, proposed = () => {}): Promise<void> {
  const answer = await promptDialog('Предложение из письма — о чём?', promptStart(letter, selection), 'В «Предложения»');
  const title = answer?.trim();
  if (!title) return;
  try {
    const outcome = await mailApi.proposeFromMessage({
      messageId: letter.id, kind: proposalKind(title), title, quote: selection.slice(0, quoteChars),
    });
    toast(proposalNotice(outcome), null, noticeMs);
    proposed();
  } catch (e) {
    fail(errorText(e));
  }
}

/** The letter menu's entries: the one for marked text, and the pair after the replies. */
export function letterTaskItems(letter: LetterRef, selection: string, toast: Toast, fail: Failure, proposed = () => {}) {
  const fromSelection: MenuItem = { label: 'Задача из выделенного', action: () => void taskFromLetter(letter, selection, toast, fail) };
  const make: MenuItem[] = [
    { label: 'Сделать задачей', action: () => void taskFromLetter(letter, selection, toast, fail), sep: true },
    { label: 'Сделать предложением', action: () => void proposalFromLetter(letter, selection, toast, fail, proposed) },
  ];
  return { fromSelection, make };
}
