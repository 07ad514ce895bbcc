// The command client as the tests that mount views see it: every operation is recorded
// and answered by the handler the test set, or refused in the back end's words for a
// command it does not have. Use: vi.mock('../../client/commandClient', () => import('./standInClient')).

export const bed = {
  calls: [] as { cmd: string; args: unknown[] }[],
  handlers: {} as Record<string, (...args: any[]) => unknown>,
};

/** Operations of the chat and Telegram clients are named "chat." and "tg." + the operation. */
function standIn(prefix: string) {
  return new Proxy({}, {
    get: (_t, op: string) => (...args: unknown[]) => {
      const name = prefix + op;
      bed.calls.push({ cmd: name, args });
      const h = bed.handlers[name];
      return h ? Promise.resolve().then(() => h(...args)) : Promise.reject(new Error('Command ' + name + ' not found'));
    },
  }) as Record<string, (...args: any[]) => Promise<any>>;
}
export const mailApi = standIn('');
export const chatApi = standIn('chat.');
export const tgApi = standIn('tg.');

export const callsOf = (cmd: string) => bed.calls.filter((c) => c.cmd === cmd);

export function clearBed(handlers: typeof bed.handlers = {}): void {
  bed.calls.length = 0;
  bed.handlers = handlers;
}

/** Direct commands are named "call." + the command; the three routes share the stand-ins above. */
export const callCommand = (command: string, args: Record<string, unknown> = {}) => standIn('call.')[command](args);
export const mailCall = callCommand;
export const setMeetLinkHandler = (): void => {};
