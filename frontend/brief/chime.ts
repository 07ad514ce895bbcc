// The short melody the day briefing may play when opened, one per part of the day,
// synthesised with Web Audio: bell or soft notes with a light echo. A page that may
// not play sound stays silent. When it plays is briefing.ts's rule.

import type { PartOfDay } from './briefing';

interface Tune { notes: [frequency: number, at: number][]; bell: boolean; gain: number }

const tunes: Record<PartOfDay, Tune> = {
  morning: { notes: [[523.25, 0], [659.25, 0.16], [783.99, 0.32], [1046.5, 0.5]], bell: true, gain: 0.07 },
  day: { notes: [[587.33, 0], [880, 0.2], [739.99, 0.42]], bell: true, gain: 0.06 },
  evening: { notes: [[659.25, 0], [587.33, 0.28], [493.88, 0.56], [392, 0.9]], bell: false, gain: 0.06 },
};

// Partials: multiple of the frequency and level.
const bellPartials: [number, number][] = [[1, 1], [2.76, 0.25], [5.4, 0.08]];
const softPartials: [number, number][] = [[1, 1], [2, 0.18]];

function note(ctx: AudioContext, out: AudioNode, frequency: number, at: number, bell: boolean) {
  const decay = bell ? 1.6 : 2.2;
  for (const [multiple, level] of bell ? bellPartials : softPartials) {
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = !bell && multiple === 1 ? 'triangle' : 'sine';
    osc.frequency.value = frequency * multiple;
    const end = at + decay / Math.pow(multiple, 0.3);
    gain.gain.setValueAtTime(0.0001, at);
    gain.gain.linearRampToValueAtTime(level, at + 0.012);
    gain.gain.exponentialRampToValueAtTime(0.0001, end);
    osc.connect(gain).connect(out);
    osc.start(at);
    osc.stop(end + 0.05);
  }
}

export function playChime(part: PartOfDay): void {
  let ctx: AudioContext;
  try {
    ctx = new AudioContext();
  } catch {
    return;
  }
  try {
    const tune = tunes[part];
    const master = ctx.createGain();
    master.gain.value = tune.gain;
    master.connect(ctx.destination);
    const delay = ctx.createDelay();
    delay.delayTime.value = 0.22;
    const feedback = ctx.createGain();
    feedback.gain.value = 0.28;
    const wet = ctx.createGain();
    wet.gain.value = 0.35;
    master.connect(delay);
    delay.connect(feedback).connect(delay);
    delay.connect(wet).connect(ctx.destination);
    const start = ctx.currentTime + 0.05;
    for (const [frequency, at] of tune.notes) note(ctx, master, frequency, start + at, tune.bell);
  } catch {
    // Audio refused (no device, autoplay policy): the briefing still shows.
  }
  setTimeout(() => void ctx.close().catch(() => {}), 4500);
}
