// The look of a shown letter: its own style sheet inside the shadow root, the dark-theme
// recolouring of the sender's colours, the one-column layout for letters too wide for the
// panel, and the highlight of a phrase. What is allowed into the letter is letterSanitize's.

export const letterSheet = `
.mail { background: #fff; color: #1d1d24; padding: 24px 28px; font: 15px/1.55 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif;
  overflow-wrap: break-word; overflow-x: auto; border-radius: 12px; position: relative; }
.mail td, .mail th { white-space: normal; }
.mail tr > td:first-child { min-width: 6em; }
.mail a { color: #6d28d9; cursor: pointer; word-break: break-all; }
.mail img { max-width: 100%; height: auto; }
.mail img[data-blocked] { display: inline-block; min-width: 24px; min-height: 16px; background: #eeeef3; border-radius: 4px; }
.mail table { max-width: 100%; }
.mail p:first-child { margin-top: 0; }
.mail.compact { padding: 12px 14px; font-size: 14px; border-radius: 10px; overflow-x: hidden; }
.mail.compact img { height: auto !important; }
.mail.flat table, .mail.flat tbody, .mail.flat thead, .mail.flat tfoot, .mail.flat tr, .mail.flat td, .mail.flat th, .mail.flat center {
  display: block !important; width: auto !important; min-width: 0 !important; max-width: 100% !important; height: auto !important; float: none !important; }
.mail.flat div, .mail.flat p, .mail.flat span, .mail.flat font, .mail.flat blockquote { min-width: 0 !important; float: none !important; max-width: 100% !important; }
.mail.flat [width] { width: auto !important; }
.mail.flat td:empty { display: none !important; }
.mail.flat * { white-space: normal !important; }
mark.hl { background: rgba(251, 146, 60, .35); outline: 1px solid rgba(251, 146, 60, .35); border-radius: 4px; color: inherit; }
.mail.dark { background: rgb(22, 22, 29); color: #e6e6ee; }
.mail.dark a { color: #b9a3ff; }
.mail.dark img:not([data-blocked]) { background: #f3f3f6; border-radius: 2px; }
.mail.dark img[data-blocked] { background: #2a2a34; }
.mail.dark hr { border-color: rgba(255, 255, 255, 0.14); }
.mail::-webkit-scrollbar { width: 10px; height: 10px; }
.mail::-webkit-scrollbar-thumb { background: rgba(128, 128, 128, .4); border-radius: 5px; }
`;

type Rgba = [number, number, number, number];

export function parseColour(text: string): Rgba | null {
  const m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:[\s,/]+([\d.]+%?))?\s*\)$/.exec(text.trim());
  if (!m) return null;
  const a = m[4] === undefined ? 1 : m[4].endsWith('%') ? parseFloat(m[4]) / 100 : parseFloat(m[4]);
  return [Number(m[1]), Number(m[2]), Number(m[3]), a];
}

function toHsl([r, g, b]: Rgba): [number, number, number] {
  const [R, G, B] = [r / 255, g / 255, b / 255];
  const max = Math.max(R, G, B), min = Math.min(R, G, B), l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  const h = max === R ? (G - B) / d + (G < B ? 6 : 0) : max === G ? (B - R) / d + 2 : (R - G) / d + 4;
  return [h / 6, s, l];
}

function fromHsl(h: number, s: number, l: number, a: number): Rgba {
  if (s === 0) return [l * 255, l * 255, l * 255, a];
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
  const t = (x: number) => {
    x = x < 0 ? x + 1 : x > 1 ? x - 1 : x;
    if (x < 1 / 6) return p + (q - p) * 6 * x;
    if (x < 1 / 2) return q;
    if (x < 2 / 3) return p + (q - p) * (2 / 3 - x) * 6;
    return p;
  };
  return [t(h + 1 / 3) * 255, t(h) * 255, t(h - 1 / 3) * 255, a];
}

const css = ([r, g, b, a]: Rgba) => `rgba(${Math.round(r)}, ${Math.round(g)}, ${Math.round(b)}, ${a})`;

/** A light background darkened with its hue kept; dark ones stay. */
export function darkenBackground(c: Rgba): Rgba {
  const [h, s, l] = toHsl(c);
  if (l <= 0.45) return c;
  return fromHsl(h, s * 0.55, 0.085 + (1 - l) * 0.32, c[3]);
}

function luminance([r, g, b]: Rgba): number {
  const f = (v: number) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
}

export function contrast(a: Rgba, b: Rgba): number {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

/** A text colour readable on the given dark background, or null when it already is. */
export function lightenText(text: Rgba, background: Rgba): Rgba | null {
  if (contrast(text, background) >= 4.5) return null;
  let [h, s, l] = toHsl(text);
  if (l < 0.5) l = Math.min(0.92, Math.max(0.68, 1 - l));
  let out = fromHsl(h, s, l, text[3]);
  while (contrast(out, background) < 4.5 && l < 0.97) {
    l += 0.04;
    out = fromHsl(h, s, l, text[3]);
  }
  return out;
}

const letterBackground: Rgba = [22, 22, 29, 1];
const darkVisitLimit = 6000;

/** Recolours a rendered letter for the dark theme, in document order and within the visit limit. */
export function adaptToDark(root: HTMLElement): void {
  const effective = new Map<Element, Rgba>([[root, letterBackground]]);
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
  let visited = 0;
  for (let el = walker.nextNode() as HTMLElement | null; el && visited < darkVisitLimit; el = walker.nextNode() as HTMLElement | null, visited++) {
    const style = getComputedStyle(el);
    let under = letterBackground;
    for (let p = el.parentElement; p; p = p.parentElement) { const e = effective.get(p); if (e) { under = e; break; } }
    const bg = parseColour(style.backgroundColor);
    let own: Rgba | null = null;
    if (bg && bg[3] > 0.05) own = darkenBackground(bg);
    else if (!bg && el.hasAttribute('bgcolor')) own = darkenBackground([200, 200, 200, 1]);
    if (own) {
      el.style.setProperty('background-color', css(own), 'important');
      effective.set(el, own[3] >= 0.9 ? own : under);
    }
    const back = own && own[3] >= 0.9 ? own : under;
    const colour = parseColour(style.color);
    if (colour) {
      const better = lightenText(colour, back);
      if (better) el.style.setProperty('color', css(better), 'important');
    }
    const bordered = ['Top', 'Bottom', 'Left'].some((side) =>
      style.getPropertyValue('border-' + side.toLowerCase() + '-style') !== 'none' && parseFloat(style.getPropertyValue('border-' + side.toLowerCase() + '-width')) > 0);
    const border = parseColour(style.borderTopColor);
    if (bordered && border && toHsl(border)[2] > 0.6) el.style.setProperty('border-color', 'rgba(255, 255, 255, 0.14)', 'important');
  }
}

const narrowCandidates = 'td, th, p, div, li, span, font';
const narrowLimit = 1500;

/** True when some long text is squeezed into a column far narrower than the panel. */
export function looksNarrow(root: HTMLElement, hostWidth: number): boolean {
  const limit = Math.min(160, 0.3 * (hostWidth || 600));
  const candidates = root.querySelectorAll(narrowCandidates);
  for (let i = 0; i < candidates.length && i < narrowLimit; i++) {
    const el = candidates[i] as HTMLElement;
    if ((el.textContent ?? '').trim().length < 80) continue;
    const w = el.getBoundingClientRect().width;
    if (w > 0 && w < limit) return true;
  }
  return false;
}

const flatProperties = ['width', 'min-width', 'max-width', 'height', 'min-height', 'float', 'position', 'word-break', 'white-space',
  'table-layout', 'column-count', 'columns', 'flex-basis', 'left', 'right', 'margin-left', 'margin-right'];

/** Strips the sizes and floats that keep a letter from flowing into one column. */
export function flatten(root: HTMLElement): void {
  for (const sheet of root.querySelectorAll('style')) {
    sheet.textContent = (sheet.textContent ?? '').replace(/(^|[;{\s])(min-width|max-width|width|word-break|white-space|float)\s*:[^;}]*;?/gi, '$1');
  }
  for (const el of root.querySelectorAll<HTMLElement>('*')) {
    if (el.localName === 'img') el.removeAttribute('height');
    else for (const a of ['width', 'height', 'nowrap', 'align']) el.removeAttribute(a);
    if (el.style) for (const p of flatProperties) el.style.removeProperty(p);
  }
}

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
/** A phrase as a pattern: any run of spaces matches any run of spaces or no-break spaces. */
export const phrasePattern = (phrase: string) =>
  new RegExp(phrase.trim().split(/\s+/).map(escapeRegExp).join('[\\s\\u00a0]+'), 'i');

/** Wraps the first match of the first phrase found in a mark; answers it, or null. */
export function markPhrase(root: HTMLElement, phrases: string[]): HTMLElement | null {
  for (const phrase of phrases.map((p) => p.trim()).filter((p) => p.length >= 4)) {
    const re = phrasePattern(phrase);
    const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode() as Text | null; n; n = walker.nextNode() as Text | null) {
      if (n.parentElement?.localName === 'style') continue;
      const m = re.exec(n.data);
      if (!m) continue;
      const range = root.ownerDocument.createRange();
      range.setStart(n, m.index);
      range.setEnd(n, m.index + m[0].length);
      const mark = root.ownerDocument.createElement('mark');
      mark.className = 'hl';
      range.surroundContents(mark);
      return mark;
    }
  }
  return null;
}
