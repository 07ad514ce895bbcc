// How a command, an event and a file travel between the page and the organisation's
// web server. Only the web version uses it; the desktop window and the demo never do.
// Sign-in screens and server endpoints beyond "/api/" requests live with their views.

/**
 * Reads: the only commands retried after a network failure. A lost answer to a read
 * costs nothing to ask again; a change (answering an invitation, ringing a call,
 * sending a letter) might already have happened on the server, so it is never repeated.
 * Every name not listed here, including commands added later, counts as a change.
 */
export const retriedReads: ReadonlySet<string> = new Set([
  // the server's own reads
  'me', 'config', 'profile', 'admin-boxes', 'sync/v1/devices',
  // mail, calendar, people and models
  'accounts', 'query_messages', 'message', 'thread', 'folder_stats', 'history_all_get', 'folders',
  'shared_boxes', 'discover_shared_boxes', 'load_full', 'discover_servers', 'oauth_available',
  'mail_default_status', 'search_contacts', 'owner_info', 'signatures', 'thread_facts', 'drafts',
  'trash_list', 'events_between', 'colleagues_busy', 'busy_detail_get', 'directory_people',
  'person_rule_get', 'vip_emails', 'message_by_mid', 'notify_status', 'busy_sharing_get',
  'events_for_message', 'proposals', 'tasks', 'origin_lines', 'get_setting', 'semantic_status',
  'semantic_search', 'brief', 'risk_map', 'important_ids', 'list_scheduled', 'event_get',
  'event_files', 'event_file_read', 'person_lookup', 'persons', 'directory_info', 'person_card',
  'org_status', 'support_address', 'domain_info', 'dossier_counts', 'persons_suggested',
  'persons_count', 'voice_status', 'voices', 'speaking', 'cloud_voices', 'cloud_speech_status',
  'book_links', 'caldav_links', 'email_for_name', 'cached_summary', 'gateway_name', 'providers',
  'provider_models', 'models_mode', 'crash_pending', 'sync_link_status', 'sync_link_profiles',
  'protocols_list', 'protocols_search', 'protocol_get',
  // Telegram
  'tg_status', 'tg_chats', 'tg_messages', 'tg_topics', 'tg_profile', 'tg_search_global', 'tg_members',
  'tg_folders', 'tg_search_chat', 'tg_pinned', 'tg_my_profile', 'tg_check_username', 'tg_my_avatar',
  'tg_privacy', 'tg_sessions', 'tg_blocked', 'tg_notify_defaults', 'tg_cache_size', 'tg_sticker_set',
  'tg_stickers', 'tg_animated_emoji', 'tg_custom_emoji', 'tg_media_list', 'tg_person', 'tg_avatar',
  'tg_user_avatar', 'tg_sticker_file',
  // organisation chats
  'chat_status', 'chat_config', 'chat_check_service', 'chat_rooms', 'chat_unread', 'chat_messages',
  'chat_find_mail', 'chat_lock_state', 'chat_group_state', 'chat_room_avatar', 'chat_message_get',
  'chat_search', 'chat_search_room', 'chat_messages_around', 'chat_identity', 'chat_people',
  'chat_media', 'chat_image',
]);

export const offlineReadText =
  'Нет связи с сервером веб-версии — проверьте интернет; страница обновится сама, когда связь вернётся';
export const interruptedChangeText =
  'Связь с сервером прервалась — неизвестно, выполнилось ли действие. Проверьте результат и при необходимости повторите';

export function isRetriedRead(path: string): boolean {
  const name = path.startsWith('cmd/') ? path.slice(4) : path;
  return retriedReads.has(name);
}

export function isNetworkFailure(error: unknown): boolean {
  if (error instanceof TypeError) return true;
  const text = String((error as { message?: unknown })?.message ?? error).toLowerCase();
  return ['load failed', 'failed to fetch', 'networkerror', 'network connection was lost'].some((s) => text.includes(s));
}

/** Pauses before the second and third attempt of a read. */
const retryPausesMs = [400, 1500];
const attemptsForReads = 3;

export interface TransportEnv {
  fetch: typeof fetch;
  /** Resolves when the page is visible (at once when it already is). */
  whenVisible: () => Promise<void>;
  pause: (ms: number) => Promise<void>;
  signOut: () => void;
}

function browserEnv(): TransportEnv {
  return {
    fetch: (...a) => fetch(...a),
    whenVisible: () =>
      new Promise((resolve) => {
        if (typeof document === 'undefined' || document.visibilityState === 'visible') return resolve();
        const onChange = () => {
          if (document.visibilityState !== 'visible') return;
          document.removeEventListener('visibilitychange', onChange);
          resolve();
        };
        document.addEventListener('visibilitychange', onChange);
      }),
    pause: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    signOut: () => window.dispatchEvent(new Event('vrk-web-signed-out')),
  };
}

let env: TransportEnv | null = null;
/** Tests replace the browser's network, visibility and clock. */
export function setTransportEnv(next: TransportEnv | null): void {
  env = next;
}

export function apiAddress(path: string): string {
  return '/api/' + path;
}

async function readAnswer(response: Response): Promise<unknown> {
  const text = await response.text();
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export async function webFetch(path: string, body?: unknown): Promise<unknown> {
  const e = env ?? browserEnv();
  const attempts = isRetriedRead(path) ? attemptsForReads : 1;
  const init: RequestInit = {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'content-type': 'application/json', 'x-vorna': '1' },
    credentials: 'same-origin',
    body: body === undefined ? undefined : JSON.stringify(body),
  };
  let response: Response | null = null;
  for (let attempt = 1; response === null; attempt++) {
    try {
      response = await e.fetch(apiAddress(path), init);
    } catch (error) {
      if (!isNetworkFailure(error)) throw new Error(String((error as Error)?.message ?? error));
      if (attempts === 1) throw new Error(interruptedChangeText);
      if (attempt >= attempts) throw new Error(offlineReadText);
      await e.whenVisible();
      await e.pause(retryPausesMs[attempt - 1]);
    }
  }
  const answer = await readAnswer(response);
  if (!response.ok) {
    if (response.status === 401 && path.startsWith('cmd/')) e.signOut();
    if (typeof answer === 'string') throw new Error(answer);
    const field = (answer as { error?: unknown } | null)?.error;
    throw new Error(typeof field === 'string' && field ? field : 'Сервер ответил ' + response.status);
  }
  return answer;
}

/** The address that shows (or with `save` downloads) a file of the server. */
export function serverFileUrl(path: string, save = false): string {
  return apiAddress('file') + '?path=' + encodeURIComponent(path) + (save ? '&save=1' : '');
}

export function openServerFile(path: string, save: boolean): void {
  const url = serverFileUrl(path, save);
  if (save) {
    const link = document.createElement('a');
    link.href = url;
    link.download = path.slice(path.lastIndexOf('/') + 1) || 'файл';
    document.body.append(link);
    link.click();
    link.remove();
    return;
  }
  // With "noopener" the browser answers null even when the tab opened, and the page
  // would then follow the file as well; the new tab loses its opener here instead,
  // before the file is loaded into it.
  const tab = window.open('', '_blank');
  if (!tab) {
    // The browser blocked the new tab.
    location.assign(url);
    return;
  }
  tab.opener = null;
  tab.location.href = url;
}

type Listener = (payload: unknown) => void;
let stream: EventSource | null = null;
const listeners = new Map<string, Set<Listener>>();

function parsePayload(data: string): unknown {
  try {
    return JSON.parse(data);
  } catch {
    return null;
  }
}

/** One event stream per page, opened by the first subscription and never closed. */
export function webSubscribe(name: string, handler: Listener): () => void {
  if (!stream) {
    stream = new EventSource(apiAddress('events'), { withCredentials: true });
    stream.addEventListener('open', () => window.dispatchEvent(new Event('vrk-web-online')));
  }
  let set = listeners.get(name);
  if (!set) {
    const named = new Set<Listener>();
    listeners.set(name, named);
    set = named;
    stream.addEventListener(name, (e) => {
      const payload = parsePayload((e as MessageEvent).data);
      for (const l of [...named]) l(payload);
    });
  }
  set.add(handler);
  return () => {
    set.delete(handler);
  };
}
