// The text a view shows for a failed command: the back end's own Russian message, without
// the "Error: " that a thrown Error's text may carry. Where the error is shown is the view's.

export const errorText = (e: unknown): string => String((e as Error)?.message ?? e).replace(/^Error:\s*/, '');
