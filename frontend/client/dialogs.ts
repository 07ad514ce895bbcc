// The one confirmation or prompt dialog the page shows at a time. Views ask through
// `confirmDialog` and `promptDialog`; the root view draws the request and answers it.

import { get, writable, type Readable } from 'svelte/store';

export interface DialogRequest {
  message: string;
  ok: string;
  cancel: string;
  danger: boolean;
  /** Null for a confirmation, else the initial text of a prompt. */
  input: string | null;
  resolve: (value: unknown) => void;
}

const request = writable<DialogRequest | null>(null);
export const dialogRequest: Readable<DialogRequest | null> = { subscribe: request.subscribe };

export function confirmDialog(
  message: string,
  ok = 'Да',
  options: { cancel?: string; danger?: boolean } = {},
): Promise<boolean> {
  return new Promise((resolve) => {
    request.set({
      message, ok, cancel: options.cancel ?? 'Отмена', danger: options.danger ?? false, input: null,
      resolve: (v) => resolve(v === true),
    });
  });
}

export function promptDialog(message: string, initial = '', ok = 'Готово'): Promise<string | null> {
  return new Promise((resolve) => {
    request.set({
      message, ok, cancel: 'Отмена', danger: false, input: initial,
      resolve: (v) => resolve(typeof v === 'string' ? v : null),
    });
  });
}

export function answerDialog(value: unknown): void {
  const current = get(request);
  if (!current) return;
  request.set(null);
  current.resolve(value);
}
