// The count of open tasks the navigation rail shows, worked out from the `tasks`
// answer as the root view loads it. Loading and when to reload stay with the root
// view; the trash and junk counts come from the folder rows (client/folders).

/** The tasks still open in the `tasks` list: a task is done by its status. */
export function openTaskCount(tasks: unknown): number {
  return Array.isArray(tasks) ? tasks.filter((t) => t?.status !== 'done').length : 0;
}
