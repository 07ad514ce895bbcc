// "Начать с нуля": the question, then the reset on the back end. The web version keeps
// the organisation server whatever the check box says; on the desktop the box decides.

import { errorText } from '../client/commandError';

export const resetQuestion = (web: boolean) =>
  web
    ? 'Удалить все ящики и все данные веб-версии вашей учётной записи — письма, досье, задачи, протоколы, контакты, справочник, чаты? На почтовых серверах письма останутся. Отменить нельзя.'
    : 'Удалить с этого устройства все ящики и всё, что собрало приложение, — письма, досье, задачи, протоколы, контакты, справочник, чаты? На почтовых серверах письма останутся. Отменить нельзя.';

export interface ResetSteps {
  confirm: (question: string) => Promise<boolean>;
  resetDevice: (forgetServer: boolean) => Promise<unknown>;
  reload: () => void;
}

/** Nothing when the user declined or the page reloads after the reset; else the error text to show. */
export async function resetEverything(steps: ResetSteps, web: boolean, forgetTicked: boolean): Promise<string> {
  if (!(await steps.confirm(resetQuestion(web)))) return '';
  try {
    await steps.resetDevice(!web && forgetTicked);
  } catch (e) {
    return errorText(e);
  }
  steps.reload();
  return '';
}
