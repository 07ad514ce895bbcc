// Turns a letter's HTML into a fragment that is safe to show inside the letter view:
// no script, no navigation, no form, and no request to the sender's hosts until the
// reader allows pictures (and even then only pictures). Rendering and theming are
// LetterBody's; this file only decides what of the letter survives.

import createPurifier from 'dompurify';

/**
 * The page enforces no Trusted Types, so the sanitiser's policy would only wrap the letter and
 * look up the type of every attribute it keeps (a tenth of the time on a large newsletter); its
 * instance here is made over a view of the window without them. An instance that finds no DOM
 * to work with would hand the letter back untouched, so a view it cannot use gives way to the
 * plain window. Being the letters' own instance, its hooks reach no other use of the sanitiser.
 */
const withoutTrustedTypes = createPurifier(new Proxy(window, {
  get: (target, key) => (key === 'trustedTypes' ? undefined : Reflect.get(target, key)),
}));
const purifier = withoutTrustedTypes.isSupported ? withoutTrustedTypes : createPurifier(window);

const removedTags = ['script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'form', 'input', 'button', 'textarea', 'select',
  'link', 'meta', 'base', 'audio', 'video', 'source', 'track', 'portal', 'applet'];
const removedAttributes = ['srcset', 'ping', 'formaction', 'action', 'target', 'poster', 'imagesrcset', 'dynsrc', 'lowsrc'];

/**
 * An address that makes the page ask another host. URL parsers drop tabs and line breaks
 * anywhere and read "http:host" and back slashes as a host, so everything absolute that is
 * not an embedded picture (data:, cid:) counts, as do protocol-relative addresses.
 */
export function isRemote(address: string): boolean {
  const a = address.replace(/[\t\n\r]/g, '').replace(/^[\s\u0000-\u001f]+/, '');
  if (/^[\\/]{2}/.test(a)) return true;
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(a);
  return scheme !== null && !['data', 'cid'].includes(scheme[1].toLowerCase());
}

/** Schemes a letter's link may open, and only through the shell. */
const openable = /^\s*(https?:|mailto:|tel:)/i;
export const linkOpensOutside = (href: string): boolean => openable.test(href);

/**
 * CSS escapes can spell "url(" or "@import" in ways a plain pattern does not see, so the
 * letter's CSS is decoded until no escape is left before its addresses are neutralised;
 * any backslash that remains is dropped so that the browser cannot decode it again.
 */
function decodeCssEscapes(css: string): string {
  let text = css;
  for (let round = 0; round < 4 && text.includes('\\'); round++) {
    text = text.replace(/\\([0-9a-fA-F]{1,6})[ \t\n\r\f]?|\\([^\n0-9a-fA-F])/g, (_m, hex: string | undefined, ch: string | undefined) => {
      if (hex === undefined) return ch ?? '';
      const code = parseInt(hex, 16);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '\ufffd';
    });
  }
  return text.replace(/\\/g, '');
}

const cssUrl = /url\(\s*(?:"[^"]*"|'[^']*'|[^)]*)\s*\)/gi;
const cssImageSet = /image-set\(/gi;

/**
 * Rewrites a piece of the letter's CSS. Imports, web fonts and the host selector go
 * always: an import or a font is a request that is no picture, and a rule on the host
 * could lift the letter out of its box. Picture addresses go until pictures are allowed.
 * Answers the new text and how many addresses it blocked.
 */
export function neutraliseCss(css: string, allowImages: boolean): { css: string; blocked: number } {
  let blocked = 0;
  let text = decodeCssEscapes(css.replace(/\/\*[\s\S]*?(\*\/|$)/g, ''));
  const count = (re: RegExp) => (text.match(re) ?? []).length;
  blocked += count(/@import/gi) + count(/@font-face/gi);
  text = text.replace(/@import[^;]*(;|$)/gi, '');
  text = text.replace(/@font-face\s*\{[^}]*\}?/gi, '');
  text = text.replace(/:host(-context)?/gi, ':not(*)');
  if (!allowImages) {
    blocked += count(cssUrl) + count(cssImageSet);
    text = text.replace(cssUrl, 'none');
    text = text.replace(/(-webkit-)?image-set\((?:[^()]|\([^()]*\))*\)/gi, 'none');
    // What is left of an address (an unclosed url( or image set) goes up to the end of its declaration.
    text = text.replace(/(url|image-set)\([^;}]*/gi, 'none');
  }
  return { css: text, blocked };
}

export interface SanitisedLetter {
  fragment: DocumentFragment;
  /** Remote addresses removed: the banner shows while this is above zero and pictures are hidden. */
  blocked: number;
}

function blockElementAddresses(el: Element, allowImages: boolean): number {
  let blocked = 0;
  const tag = el.localName.toLowerCase();
  const src = el.getAttribute('src');
  if (src !== null && isRemote(src) && !(allowImages && tag === 'img')) {
    el.removeAttribute('src');
    if (tag === 'img') el.setAttribute('data-blocked', '1');
    blocked++;
  }
  const background = el.getAttribute('background');
  if (background !== null && (isRemote(background) && !allowImages)) {
    el.removeAttribute('background');
    blocked++;
  }
  if (tag !== 'a') {
    // An SVG picture or reference: a picture may load once allowed, a reference never leaves the letter.
    for (const name of ['href', 'xlink:href']) {
      const href = el.getAttribute(name);
      if (href === null || href.trim().startsWith('#')) continue;
      const picture = tag === 'image' && allowImages && isRemote(href);
      if (!picture && !/^\s*(data:image\/|cid:)/i.test(href)) {
        el.removeAttribute(name);
        if (isRemote(href)) blocked++;
      }
    }
  }
  return blocked;
}

/** The attributes that can carry an address: an element without one, nor a style that can, has nothing for the letter rules. */
const addressAttributes = new Set(['src', 'background', 'href', 'xlink:href']);
/** What a style needs to name an address or hide one behind an escape. */
const activeCss = /[\\@(]/;

/**
 * Sanitises one letter. The hooks that apply the letter rules are installed for this call
 * only and removed also when sanitising throws, so no other caller of the sanitiser gets them.
 * The sanitiser reads every attribute of every element anyway; the first hook notes there the
 * elements that carry an address or a style with one, so that the rules read the attributes
 * of those alone and not of the thousands of styled cells and paragraphs of a newsletter.
 */
export function sanitiseLetter(html: string, allowImages: boolean): SanitisedLetter {
  let blocked = 0;
  const carriers = new Set<Node>();
  const note = (node: Node, data: { attrName: string; attrValue: string }) => {
    if (addressAttributes.has(data.attrName) || (data.attrName === 'style' && activeCss.test(data.attrValue))) carriers.add(node);
  };
  const rules = (node: Node) => {
    if (!(node instanceof Element)) return;
    if (node.localName === 'a') node.setAttribute('rel', 'noreferrer');
    if (!carriers.has(node)) return;
    blocked += blockElementAddresses(node, allowImages);
    const style = node.getAttribute('style');
    if (style !== null && activeCss.test(style)) {
      const out = neutraliseCss(style, allowImages);
      blocked += out.blocked;
      node.setAttribute('style', out.css);
    }
  };
  purifier.addHook('uponSanitizeAttribute', note);
  purifier.addHook('afterSanitizeAttributes', rules);
  let fragment: DocumentFragment | null;
  try {
    fragment = purifier.sanitize(html, {
      RETURN_DOM_FRAGMENT: true,
      FORCE_BODY: true,
      FORBID_TAGS: removedTags,
      FORBID_ATTR: removedAttributes,
      ADD_TAGS: ['style'],
    });
  } finally {
    purifier.removeHook('afterSanitizeAttributes', rules);
    purifier.removeHook('uponSanitizeAttribute', note);
  }
  fragment ??= document.createDocumentFragment();
  for (const sheet of fragment.querySelectorAll('style')) {
    const out = neutraliseCss(sheet.textContent ?? '', allowImages);
    blocked += out.blocked;
    sheet.textContent = out.css;
  }
  return { fragment, blocked };
}

/**
 * A 53-bit hash of the whole letter: two letters made from one template have the same
 * length and opening, and only the whole content tells them apart.
 */
export function contentHash(text: string): string {
  let h1 = 0xdeadbeef, h2 = 0x41c6ce57;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36);
}

/** What decides whether the shown letter must be drawn again. */
export function renderingKey(letterId: unknown, html: string, view: {
  images: boolean; dark: boolean; asSent: boolean; highlight: string[]; compact: boolean; flat: boolean;
}): string {
  return JSON.stringify([letterId ?? null, html.length, contentHash(html), view.images, view.dark, view.asSent, view.highlight,
    view.compact, view.flat]);
}

/** Letters kept sanitised: enough for a thread and the letters next to it in the list. */
const keptLetters = 8;

/**
 * Sanitised letters by letter, content and picture choice. Sanitising a large newsletter
 * costs far more than copying its result, and a shown letter is drawn again for every
 * change of theme, layout, highlight or narrow-layout detection and on every return to
 * it; so each is sanitised once and handed out as a fresh copy. The kept fragment is
 * never inserted anywhere, so what a rendering does to its copy cannot reach it.
 */
export class SanitisedLetters {
  private kept = new Map<string, SanitisedLetter>();

  constructor(private limit = keptLetters, private sanitise: typeof sanitiseLetter = sanitiseLetter) {}

  get(letterId: unknown, html: string, allowImages: boolean): SanitisedLetter {
    const key = JSON.stringify([letterId ?? null, html.length, contentHash(html), allowImages]);
    const hit = this.kept.get(key) ?? this.sanitise(html, allowImages);
    this.kept.delete(key);
    this.kept.set(key, hit);
    while (this.kept.size > this.limit) this.kept.delete(this.kept.keys().next().value as string);
    return { fragment: hit.fragment.cloneNode(true) as DocumentFragment, blocked: hit.blocked };
  }
}

export const sanitisedLetters = new SanitisedLetters();
