// The demo's Telegram account, so far only its status: signed out, or signed in with
// the demo profile when the page address carries "shots". The chats and sign-in steps
// arrive with the Telegram views; until then every other command answers null.

const signedIn = typeof location !== 'undefined' && new URLSearchParams(location.search).has('shots');

export async function mockTelegram(command: string, _args: Record<string, unknown> = {}): Promise<unknown> {
  if (command === 'tg_status') {
    return signedIn
      ? { state: 'online', me: { id: 1, first: 'Анна', last: 'Соколова', username: 'anna_demo' } }
      : { state: 'off', me: null };
  }
  if (command === 'tg_chats') return [];
  return null;
}
