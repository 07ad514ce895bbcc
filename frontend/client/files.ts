// Files picked in the page on their way to an upload command, and addresses that show
// a back-end file in the page. Large files go ahead in slices so that no single
// command carries megabytes of Base64.

import { mode } from './mode';
import { shellBridge } from './mode';
import { callCommand, type Call } from './commandClient';
import { serverFileUrl } from './web/transport';

/** Up to this size a file travels inline in the upload command itself. */
export const inlineLimit = 524_288;
/** Bytes per `stage_chunk`: 1 MiB of Base64 text per command. */
export const sliceSize = 786_432;

export function fileUrl(path: string): string {
  return mode === 'desktop' ? shellBridge().convertFileSrc(path, 'asset') : serverFileUrl(path);
}

function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) binary += String.fromCharCode(...bytes.subarray(i, i + step));
  return btoa(binary);
}

export async function encodeFile(file: Blob): Promise<string> {
  return bytesToBase64(new Uint8Array(await file.arrayBuffer()));
}

/** Hands a file the back end answered in Base64 to the page's own download. */
export function saveBase64File(name: string, mime: string, data: string): void {
  const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
  const url = URL.createObjectURL(new Blob([bytes], { type: mime || 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name || 'файл';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

export type Progress = (done: number, total: number) => void;

export async function stageFileWith(
  call: Call,
  inlineOnly: boolean,
  file: Blob,
  progress?: Progress,
): Promise<string> {
  const size = file.size;
  if (inlineOnly || size <= inlineLimit) {
    const data = await encodeFile(file);
    progress?.(size, size);
    return data;
  }
  const id = crypto.randomUUID();
  progress?.(0, size);
  for (let start = 0; start < size; start += sliceSize) {
    const slice = file.slice(start, Math.min(start + sliceSize, size));
    await call('stage_chunk', { id, data: await encodeFile(slice) });
    progress?.(Math.min(start + sliceSize, size), size);
  }
  return 'staged:' + id;
}

/** The `data` value of an upload command for a file picked in the page. */
export function stageFile(file: Blob, progress?: Progress): Promise<string> {
  return stageFileWith(callCommand, mode === 'demo', file, progress);
}
