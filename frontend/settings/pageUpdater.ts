// The page's one update machine, wired to the back end, the shell's events, local
// storage and the window's focus. Only the desktop application updates itself.

import { callCommand } from '../client/commandClient';
import { subscribe } from '../client/events';
import { mode, shellBridge } from '../client/mode';
import { readText, removeKey, writeText } from '../client/storage';
import { createUpdater } from './updateState';

export const updatesShown = mode === 'desktop';

export const pageUpdater = createUpdater({
  call: callCommand,
  subscribe,
  runningVersion: async () => String(await shellBridge().invoke('plugin:app|version', {})),
  hasFocus: () => typeof document !== 'undefined' && document.hasFocus(),
  read: (k) => readText(k),
  write: (k, v) => writeText(k, v),
  remove: (k) => removeKey(k),
  now: () => Date.now(),
});
