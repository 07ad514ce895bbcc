// The counts the navigation rail shows beside the trash, junk and tasks, worked out
// from the back end's answers as the root view loads them. Loading and when to
// reload stay with the root view.

/** The letters kept in a mailbox's folders of one role; an answer of another form counts none. */
function storedInRole(stats: unknown, role: string): number {
  if (!Array.isArray(stats)) return 0;
  return stats.filter((f) => f?.role === role).reduce((n, f) => n + (Number(f.stored) || 0), 0);
}

/** The letters in a mailbox's trash and junk, from its `folder_stats` rows. */
export function trashAndJunk(stats: unknown): { trash: number; junk: number } {
  return { trash: storedInRole(stats, 'trash'), junk: storedInRole(stats, 'junk') };
}

/** The tasks still open in the `tasks` list: a task is done by its status. */
export function openTaskCount(tasks: unknown): number {
  return Array.isArray(tasks) ? tasks.filter((t) => t?.status !== 'done').length : 0;
}
