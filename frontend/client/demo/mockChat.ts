// The demo's organisation chats, so far only what the root view asks at start: no
// chat mailbox connected and nothing unread. Rooms, calls and the rest arrive with the
// chat views; until then they are refused like any command the mock does not know.

const pause = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

const answers: Record<string, unknown> = {
  chat_status: [],
  chat_unread: 0,
  chat_set_badge: null,
  chat_service: null,
  chat_test_notification: 'демо: уведомления показывает только приложение',
  chat_config: { notify: true, transcribe: false, defaultService: '' },
  chat_set_notify: null,
  chat_set_transcribe: null,
  chat_connect_all: null,
  chat_identity: { linked: [], others: [], split: false },
};

export async function mockChat(command: string, _args: Record<string, unknown> = {}): Promise<unknown> {
  await pause(80);
  if (command in answers) return answers[command];
  throw new Error('мок чатов не знает команду ' + command);
}
