// The incoming-call tone: two short beeps (880 Hz, then 660 Hz) every two seconds. A
// page that may not play sound stays silent rather than failing.

export function startRinging(): () => void {
  let audio: AudioContext | null = null;
  try {
    audio = new AudioContext();
  } catch {
    return () => {};
  }
  const ctx = audio;
  const beep = (frequency: number, at: number) => {
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.frequency.value = frequency;
    const t = ctx.currentTime + at;
    gain.gain.setValueAtTime(0.0001, t);
    gain.gain.exponentialRampToValueAtTime(0.15, t + 0.03);
    gain.gain.exponentialRampToValueAtTime(0.0001, t + 0.22);
    osc.connect(gain).connect(ctx.destination);
    osc.start(t);
    osc.stop(t + 0.25);
  };
  const ring = () => {
    try {
      beep(880, 0);
      beep(660, 0.25);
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
