// Names of mailbox folders as the views pass them around: a role ("inbox", "trash"…),
// "f:" + the server's path, or "shared:" + address [":" + folder] for shared mailboxes.

const roleTitles: Record<string, string> = {
  inbox: 'Входящие', drafts: 'Черновики', sent: 'Отправленные', archive: 'Архив', trash: 'Корзина', junk: 'Спам',
};

function sharedRest(key: string): string | null {
  return key.startsWith('shared:') ? key.slice(7) : null;
}

export function folderOfKey(key: string): string {
  if (!key) return 'inbox';
  const rest = sharedRest(key);
  if (rest === null) return key;
  const colon = rest.indexOf(':');
  return colon < 0 ? 'inbox' : rest.slice(colon + 1) || 'inbox';
}

/** The folder a letter query names for a view key: its role, which for a shared mailbox's folder is the whole key. */
export function queryFolderOfKey(key: string): string {
  return sharedRest(key) === null ? folderOfKey(key) : key;
}

export function sharedAddressOfKey(key: string): string | null {
  const rest = sharedRest(key);
  if (rest === null) return null;
  const colon = rest.indexOf(':');
  return colon < 0 ? rest : rest.slice(0, colon);
}

export function sharedKey(address: string, folder = 'inbox'): string {
  return 'shared:' + address + (folder === 'inbox' ? '' : ':' + folder);
}

export function folderTitle(key: string, fallback?: string): string {
  if (roleTitles[key]) return roleTitles[key];
  if (fallback) return fallback;
  const path = key.replace(/^f:/, '');
  const parts = path.split(/[/.]/);
  return parts[parts.length - 1] || path;
}

/** One folder as `folder_stats` answers it; a shared mailbox's folders have roles beginning with "shared". */
export interface FolderStat {
  role: string;
  name: string;
  stored: number;
  remote?: number;
}

/**
 * The letters kept on this device in the folders of one role, over the answers of several
 * mailboxes. An answer that is no list (a mailbox that could not say) counts nothing.
 */
export function storedInRole(answers: readonly unknown[], role: string): number {
  let n = 0;
  for (const stats of answers) {
    if (!Array.isArray(stats)) continue;
    for (const f of stats as FolderStat[]) if (f?.role === role) n += Number(f.stored) || 0;
  }
  return n;
}
