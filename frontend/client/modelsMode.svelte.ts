// Where the mailboxes' models come from, as the views that talk to a model need it: the
// organisation's model and per-mailbox sources, loaded once and again on every
// "models-changed", and the switch that shows model details (off until settings turn it on).
// A failed load leaves the previous values.

import { mailApi } from './commandClient';
import { on } from './events';

export interface BoxSource { accountId: string; source: string; space?: string }
export interface OrgEntry { accountId: string; space?: string; tasks?: { assistant?: string } }

export const modelsMode = $state({
  loaded: false, org: null as OrgEntry | null, local: false, boxes: [] as BoxSource[], orgs: [] as OrgEntry[], details: false,
});

let started = false;

async function reload() {
  try {
    const m = (await mailApi.modelsMode(false)) as Partial<typeof modelsMode> | null;
    modelsMode.org = m?.org ?? null;
    modelsMode.local = !!m?.local;
    modelsMode.boxes = Array.isArray(m?.boxes) ? m.boxes : [];
    modelsMode.orgs = Array.isArray(m?.orgs) ? m.orgs : [];
    modelsMode.loaded = true;
  } catch { /* the previous values stay */ }
}

/** Loads the store the first time a view asks for it. */
export function useModelsMode(): typeof modelsMode {
  if (!started) {
    started = true;
    void reload();
    void on.ModelsChanged(() => void reload());
  }
  return modelsMode;
}

/** Whether the organisation's model answers for this mailbox, and how the model line names it. */
export function orgModelFor(mode: typeof modelsMode, accountId: string): { label: string; title: string } | null {
  const box = mode.boxes.find((b) => b.accountId === accountId);
  const handles = box ? ['org', 'personal', 'employer'].includes(box.source) : !!mode.org && !mode.local;
  if (!handles) return null;
  const space = box?.space ?? '';
  const label = mode.orgs.find((o) => o.accountId === accountId)?.tasks?.assistant
    || (space ? 'модель «' + space + '»' : 'модель организации');
  const title = mode.local && box?.source !== 'own'
    ? 'Модель организации' + (space ? ' «' + space + '»' : '') + ': письма этого ящика обрабатывает она — свои модели администратор для него не разрешил'
    : 'Модель организации — задаёт администратор сервера';
  return { label, title };
}
