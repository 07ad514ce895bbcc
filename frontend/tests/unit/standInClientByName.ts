// The stand-in command client for views that also call commands by their own names
// (`mailCall`, `callCommand`): those answer from the same handlers as the client's
// operations. Use: vi.mock('../../client/commandClient', () => import('./standInClientByName')).

import { bed } from './standInClient';

export * from './standInClient';

const byName = (command: string, args: Record<string, unknown> = {}) => {
  bed.calls.push({ cmd: command, args: [args] });
  const h = bed.handlers[command];
  return h ? Promise.resolve().then(() => h(args)) : Promise.reject(new Error('Command ' + command + ' not found'));
};
export const mailCall = byName;
export const callCommand = byName;
