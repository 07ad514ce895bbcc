// Whether the application can keep the user's passwords: on the desktop they live in
// the system's password service, and when it cannot be read the back end answers a
// notice saying what to install or start. The web version and the demo keep none here.

import type { Mode } from '../client/mode';

type Call = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

/** The notice to show, or '' when saved passwords work, outside the desktop, or when the question itself fails. */
export async function savedPasswordsNotice(call: Call, m: Mode): Promise<string> {
  if (m !== 'desktop') return '';
  try {
    const notice = await call('vault_status');
    return typeof notice === 'string' ? notice : '';
  } catch {
    // Not knowing is no reason to alarm the user; a failed save says why itself.
    return '';
  }
}
