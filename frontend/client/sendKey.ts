// Which key sends a message from the page's text inputs: Enter ("enter", the default) or
// Ctrl/⌘+Enter ("mod"), kept on this device; Ctrl or ⌘ with Enter always sends, and nothing
// is sent while an input method is still composing.

import { personalArea, readText, writeText } from './storage';

export type SendKey = 'enter' | 'mod';
const key = 'vrk-send-key';
const mac = () => typeof document !== 'undefined' && document.documentElement.dataset.os === 'mac';
const modName = () => (mac() ? '⌘' : 'Ctrl');

export const sendKeyMode = (): SendKey => (readText(key, personalArea()) === 'mod' ? 'mod' : 'enter');
export const setSendKeyMode = (mode: SendKey) => writeText(key, mode, personalArea());

export function isSendKey(e: Pick<KeyboardEvent, 'key' | 'shiftKey' | 'altKey' | 'ctrlKey' | 'metaKey' | 'isComposing'>, mode = sendKeyMode()): boolean {
  if (e.key !== 'Enter' || e.isComposing) return false;
  // Either modifier sends on every system, so a habit brought from another keyboard still works.
  if (e.ctrlKey || e.metaKey) return true;
  return mode === 'enter' && !e.shiftKey && !e.altKey && !e.ctrlKey && !e.metaKey;
}

export const sendKeyHint = (mode = sendKeyMode()) =>
  mode === 'enter' ? 'Enter — отправить · Shift+Enter — новая строка' : modName() + '+Enter — отправить · Enter — новая строка';

/** The tooltip of the hint that switches the mode. */
export const sendKeySwitchTitle = (mode = sendKeyMode()) =>
  mode === 'enter' ? 'Нажмите, чтобы отправлять ' + modName() + '+Enter, а Enter — новая строка' : 'Нажмите, чтобы отправлять Enter, а Shift+Enter — новая строка';
