// @vitest-environment jsdom
// In the web version the user's requests, unfinished instructions and input choices live only
// while the page is open: the browser's storage, which may be anybody's, receives none of them.

import { describe, expect, it, vi } from 'vitest';

vi.mock('../../client/mode', async (original) => ({ ...(await original<typeof import('../../client/mode')>()), mode: 'web', isWeb: true }));

import { pastRequests, rememberRequest } from '../../writing/requestHistory';
import { InstructionDrafts } from '../../writing/questionDrafts';
import { sendKeyMode, setSendKeyMode } from '../../client/sendKey';
import { presentChosenDevice } from '../../client/mediaDevices';
import { writeText } from '../../client/storage';

describe('the web version', () => {
  it('keeps requests, drafts, the send key and the chosen microphone for the page only', async () => {
    localStorage.clear();
    rememberRequest('mail', 'Кто ждёт ответа?', 'ask', 1000);
    const drafts = new InstructionDrafts({ set: () => 1, clear: () => {} });
    drafts.save('mail:7', 'Уточнить сроки');
    drafts.flush();
    setSendKeyMode('mod');
    writeText('vrk-dev-mic', 'mic-2', 'page');

    expect(localStorage.length).toBe(0);
    expect(pastRequests('mail')).toEqual([{ t: 'Кто ждёт ответа?', m: 'ask', at: 1000 }]);
    expect(new InstructionDrafts().text('mail:7')).toBe('Уточнить сроки');
    expect(sendKeyMode()).toBe('mod');
    const devices = { enumerateDevices: async () => [{ kind: 'audioinput', deviceId: 'mic-2' }] as MediaDeviceInfo[] };
    expect(await presentChosenDevice('mic', devices)).toBe('mic-2');
  });
});
