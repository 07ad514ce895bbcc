// The microphone as dictation hears it: mono with echo cancellation and noise suppression,
// raw samples gathered in blocks, a level for the button's look, and the recording so far
// at 16 kHz for the speech service. Stopping releases the microphone.

export interface Dictation {
  /** Seconds recorded so far. */
  seconds(): number;
  /** The recording so far at 16,000 Hz; `lastSeconds` keeps only its end. */
  samples(lastSeconds?: number): number[];
  stop(): void;
}

const block = 4096;
const rate = 16_000;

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

export async function startDictation(onlevel: (level: number) => void): Promise<Dictation> {
  const stream = await navigator.mediaDevices.getUserMedia({ audio: { channelCount: 1, echoCancellation: true, noiseSuppression: true } });
  const context = new AudioContext();
  const source = context.createMediaStreamSource(stream);
  const processor = context.createScriptProcessor(block, 1, 1);
  const blocks: Float32Array[] = [];
  processor.onaudioprocess = (e) => {
    const data = new Float32Array(e.inputBuffer.getChannelData(0));
    blocks.push(data);
    onlevel(levelOf(data));
  };
  source.connect(processor);
  processor.connect(context.destination);
  const all = () => {
    const joined = new Float32Array(blocks.reduce((n, b) => n + b.length, 0));
    let at = 0;
    for (const b of blocks) { joined.set(b, at); at += b.length; }
    return joined;
  };
  return {
    seconds: () => (blocks.length * block) / context.sampleRate,
    samples: (lastSeconds) => {
      const whole = resample(all(), context.sampleRate);
      return lastSeconds ? whole.slice(-lastSeconds * rate) : whole;
    },
    stop: () => {
      processor.disconnect();
      source.disconnect();
      for (const t of stream.getTracks()) t.stop();
      void context.close();
    },
  };
}
