// The window's synthesised tones: the incoming-call ring (two short beeps, 880 Hz then
// 660 Hz, every two seconds) and the alert sound of urgent notices such as reminder
// cards, which the user can turn off. A page that may not play sound stays silent
// rather than failing.

import { readText } from '../client/storage';

/** Local-storage key of the alert sound's switch: "0" is off, anything else on. */
export const alertSoundKey = 'vrk-alert-sound';

/** One sine beep rising to `peak` in `rise` seconds and fading out by `end`. */
function beep(ctx: AudioContext, frequency: number, at: number, peak: number, rise: number, end: number): void {
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.frequency.value = frequency;
  const t = ctx.currentTime + at;
  gain.gain.setValueAtTime(0.0001, t);
  gain.gain.exponentialRampToValueAtTime(peak, t + rise);
  gain.gain.exponentialRampToValueAtTime(0.0001, t + end);
  osc.connect(gain).connect(ctx.destination);
  osc.start(t);
  osc.stop(t + end + 0.03);
}

function openAudio(): AudioContext | null {
  try {
    return new AudioContext();
  } catch {
    return null;
  }
}

export function startRinging(): () => void {
  const ctx = openAudio();
  if (!ctx) return () => {};
  const ring = () => {
    try {
      beep(ctx, 880, 0, 0.15, 0.03, 0.22);
      beep(ctx, 660, 0.25, 0.15, 0.03, 0.22);
    } catch {
      // Audio refused (no device, autoplay policy): the card still shows.
    }
  };
  ring();
  const timer = setInterval(ring, 2000);
  return () => {
    clearInterval(timer);
    void ctx.close().catch(() => {});
  };
}

export const alertSoundOn = (): boolean => readText(alertSoundKey) !== '0';

/** Two rising pairs of beeps, once; nothing when the user turned the alert sound off. */
export function playAlert(): void {
  if (!alertSoundOn()) return;
  const ctx = openAudio();
  if (!ctx) return;
  try {
    for (const [frequency, at] of [[880, 0], [1174.66, 0.18], [880, 0.62], [1174.66, 0.8]])
      beep(ctx, frequency, at, 0.06, 0.01, 0.5);
  } catch {
    // Audio refused: the notice still shows.
  }
  setTimeout(() => void ctx.close().catch(() => {}), 2000);
}
