// Files on their way to an upload command: inline up to the limit, staged in slices above it.

import { describe, expect, it } from 'vitest';
import { stageFileWith } from '../../client/files';

describe('stageFile', () => {
  it.each([
    { size: 524_288, slices: [] as number[], inline: true },
    { size: 524_289, slices: [524_289], inline: false },
    { size: 786_433, slices: [786_432, 1], inline: false },
  ])('$size bytes', async ({ size, slices, inline }) => {
    const sent: { id: string; bytes: number }[] = [];
    const call = async (_c: string, a: Record<string, unknown> = {}) => {
      sent.push({ id: String(a.id), bytes: atob(String(a.data)).length });
      return null;
    };
    const progress: [number, number][] = [];
    const answer = await stageFileWith(call, false, new Blob([new Uint8Array(size)]), (d, t) => progress.push([d, t]));
    expect(sent.map((s) => s.bytes)).toEqual(slices);
    if (inline) {
      expect(atob(answer).length).toBe(size);
      expect(progress).toEqual([[size, size]]);
    } else {
      expect(answer).toBe('staged:' + sent[0].id);
      expect(new Set(sent.map((s) => s.id)).size).toBe(1);
      expect(progress[0]).toEqual([0, size]);
      expect(progress.at(-1)).toEqual([size, size]);
    }
  });

  it('rejects with the failing slice and sends nothing after it', async () => {
    let n = 0;
    const call = async () => { if (++n === 1) throw new Error('место на диске кончилось'); return null; };
    await expect(stageFileWith(call, false, new Blob([new Uint8Array(2_000_000)]))).rejects.toThrow('место на диске кончилось');
    expect(n).toBe(1);
  });
});
