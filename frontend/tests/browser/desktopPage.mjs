// The built page as the desktop window shows it, for browser tests of the desktop's own
// overlays: the shell's bridge is put on the page before any script runs, and each
// command goes to a stand-in back end in the test (answers by name, null otherwise);
// events are pushed to the page's listeners from the test.

/**
 * @param answers {Record<string, (args: object) => unknown>}
 * @returns the commands the page called, in order ({command, args}).
 */
export async function openDesktopPage(page, base, answers, storage = {}) {
  const calls = [];
  await page.exposeFunction('__vrkTestBackEnd', async (command, args) => {
    calls.push({ command, args });
    const answer = answers[command];
    if (!answer) return { value: command === 'accounts' ? [] : null };
    try {
      return { value: await answer(args) };
    } catch (e) {
      return { error: String(e?.message ?? e) };
    }
  });
  await page.addInitScript((stored) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    const listeners = {};
    window.__vrkTestEmit = (event, payload) => (listeners[event] ?? []).forEach((h) => h({ event, payload }));
    window.__VRK__ = {
      invoke: async (command, args) => {
        const answer = await window.__vrkTestBackEnd(command, args);
        if ('error' in answer) throw answer.error;
        return answer.value;
      },
      listen: (event, handler) => {
        (listeners[event] ??= []).push(handler);
        return () => {};
      },
      convertFileSrc: (path) => path,
    };
  }, storage);
  await page.goto(base + '/');
  return calls;
}
