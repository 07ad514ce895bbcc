// The microphone as dictation hears it: the chosen microphone (or the system's), mono with
// echo cancellation and noise suppression, raw samples gathered in blocks, a level for the
// button's look, and the recording at 16 kHz for the speech service. Stopping releases the
// microphone.

import { presentChosenDevice } from '../client/mediaDevices';

export interface Dictation {
  /** Seconds recorded so far. */
  seconds(): number;
  /** The recording so far at 16,000 Hz; `lastSeconds` keeps only its end. */
  samples(lastSeconds?: number): number[];
  stop(): void;
}

/** What a running preview hears: the end of the recording, so that a long one stays quick to transcribe. */
export const previewSeconds = 30;

const block = 4096;
const rate = 16_000;

/** The page's media facilities, or a test's stand-ins. */
export interface Media {
  devices: Pick<MediaDevices, 'getUserMedia' | 'enumerateDevices'>;
  context: () => AudioContext;
}
const pageMedia = (): Media => ({ devices: navigator.mediaDevices, context: () => new AudioContext() });

/** Root mean square of every 16th sample, scaled and capped at 1. */
export function levelOf(samples: Float32Array): number {
  let sum = 0, n = 0;
  for (let i = 0; i < samples.length; i += 16) { sum += samples[i] * samples[i]; n++; }
  return Math.min(1, Math.sqrt(sum / Math.max(1, n)) * 6);
}

/** Down to 16 kHz, each output sample the mean of the input samples that fall into it. */
export function resample(input: Float32Array, from: number): number[] {
  const ratio = from / rate;
  const out: number[] = [];
  for (let i = 0; i * ratio < input.length; i++) {
    const start = Math.floor(i * ratio), end = Math.min(input.length, Math.max(start + 1, Math.floor((i + 1) * ratio)));
    let sum = 0;
    for (let j = start; j < end; j++) sum += input[j];
    out.push(sum / (end - start));
  }
  return out;
}

export async function startDictation(onlevel: (level: number) => void, media: Media = pageMedia()): Promise<Dictation> {
  const mic = await presentChosenDevice('mic', media.devices);
  const stream = await media.devices.getUserMedia({
    audio: { channelCount: 1, echoCancellation: true, noiseSuppression: true, ...(mic ? { deviceId: { exact: mic } } : {}) },
  });
  let context: AudioContext, source: MediaStreamAudioSourceNode, processor: ScriptProcessorNode;
  try {
    context = media.context();
    source = context.createMediaStreamSource(stream);
    processor = context.createScriptProcessor(block, 1, 1);
  } catch (e) {
    // The microphone is already open: a failed set-up must not leave it recording.
    for (const t of stream.getTracks()) t.stop();
    throw e;
  }
  const blocks: Float32Array[] = [];
  processor.onaudioprocess = (e) => {
    const data = new Float32Array(e.inputBuffer.getChannelData(0));
    blocks.push(data);
    onlevel(levelOf(data));
  };
  source.connect(processor);
  processor.connect(context.destination);
  /** The raw samples joined, only the last `count` of them when given. */
  const joined = (count = Infinity) => {
    let first = blocks.length, have = 0;
    while (first > 0 && have < count) have += blocks[--first].length;
    const out = new Float32Array(have);
    let at = 0;
    for (const b of blocks.slice(first)) { out.set(b, at); at += b.length; }
    return out.subarray(Math.max(0, have - count));
  };
  return {
    seconds: () => (blocks.length * block) / context.sampleRate,
    samples: (lastSeconds) => {
      if (!lastSeconds) return resample(joined(), context.sampleRate);
      return resample(joined(Math.ceil(lastSeconds * context.sampleRate)), context.sampleRate).slice(-lastSeconds * rate);
    },
    stop: () => {
      processor.disconnect();
      source.disconnect();
      for (const t of stream.getTracks()) t.stop();
      void context.close();
    },
  };
}
