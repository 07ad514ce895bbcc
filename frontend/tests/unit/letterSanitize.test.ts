// @vitest-environment jsdom
// The hostile letters under tests/letters, sanitised with pictures hidden and allowed:
// nothing may still name the sender's host except a link's own address.
import { describe, expect, it, vi } from 'vitest';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { SanitisedLetters, isRemote, neutraliseCss, renderingKey, sanitiseLetter } from '../../mail/letterSanitize';

const lettersDir = join(__dirname, '..', 'letters');
const hostname = 'tracker.sender.example';
const letter = (file: string) => readFileSync(join(lettersDir, file), 'utf8')
  .replaceAll('{{host}}', 'http://' + hostname).replaceAll('{{hostname}}', hostname);

/** Every place of the fragment that still names the sender's host, links excepted. */
function leaks(fragment: DocumentFragment): string[] {
  const found: string[] = [];
  for (const el of fragment.querySelectorAll('*')) {
    for (const a of el.attributes) {
      const isLink = a.name === 'href' && (el.localName === 'a' || el.localName === 'area');
      if (!isLink && a.value.includes(hostname)) found.push(el.localName + '@' + a.name);
    }
    if (el.localName === 'style' && el.textContent!.includes(hostname)) found.push('style text');
  }
  return found;
}

/** The table of hostile letters, shared with the browser and window tests: whether the letter has
 *  something to hide, what must still show, and which addresses load once pictures are allowed. */
const hostile: { file: string; blocked: boolean; shown?: string[]; afterAllow?: string[] }[] =
  JSON.parse(readFileSync(join(lettersDir, 'hostile.json'), 'utf8'));

describe('hostile letters', () => {
  it('the table covers every letter kept under tests/letters', () => {
    expect(hostile.map((h) => h.file).sort()).toEqual(readdirSync(lettersDir).filter((f) => f.endsWith('.html')).sort());
  });

  it.each(hostile)('$file: hidden pictures leave no address of the sender behind', ({ file, blocked, shown = [] }) => {
    const out = sanitiseLetter(letter(file), false);
    expect(leaks(out.fragment)).toEqual([]);
    expect(out.blocked > 0).toBe(blocked);
    const html = [...out.fragment.childNodes].map((n) => (n as Element).outerHTML ?? n.textContent).join('');
    for (const s of shown) expect(html).toContain(s);
  });

  it.each(hostile.filter((h) => h.afterAllow))('$file: allowing pictures brings back pictures and nothing else', ({ file, afterAllow = [] }) => {
    const out = sanitiseLetter(letter(file), true);
    const left = new Set<string>();
    for (const el of out.fragment.querySelectorAll('*')) {
      const texts = [...el.attributes].map((a) => a.value);
      if (el.localName === 'style') texts.push(el.textContent!);
      for (const t of texts) for (const m of t.matchAll(new RegExp(hostname.replaceAll('.', '\\.') + '[\\\\/]([\\w-]+)', 'g'))) left.add(m[1]);
    }
    expect([...left].sort()).toEqual([...afterAllow].sort());
  });

  it('remote pictures are marked as blocked placeholders until allowed', () => {
    const out = sanitiseLetter(letter('remote-image.html'), false);
    const imgs = [...out.fragment.querySelectorAll('img')];
    expect(imgs.map((i) => [i.getAttribute('src'), i.getAttribute('data-blocked')])).toEqual(imgs.map(() => [null, '1']));
  });

  it('nothing of a letter can run, navigate or submit', () => {
    const out = sanitiseLetter(letter('navigation.html'), false);
    const f = out.fragment;
    expect(f.querySelectorAll('script, meta, base, link, form, input, button, iframe, frame, frameset, object, embed').length).toBe(0);
    const attributes = [...f.querySelectorAll('*')].flatMap((el) => [...el.attributes].map((a) => a.name));
    expect(attributes.filter((n) => n.startsWith('on') || n === 'target' || n === 'formaction' || n === 'action')).toEqual([]);
    expect(f.querySelector('#script-link')?.getAttribute('href') ?? null).toBeNull();
    expect(f.querySelector('#top')?.getAttribute('rel')).toBe('noreferrer');
  });

  it('the letter cannot style the box it is shown in', () => {
    const sheet = sanitiseLetter(letter('fixed-overlay.html'), false).fragment.querySelector('style')!.textContent!;
    expect(sheet).not.toMatch(/:host/i);
  });
});

describe('letter CSS', () => {
  it.each([
    ['url() in any case', 'a{background:URL(http://x/a)}', false],
    ['escaped url', 'a{background:\\75 rl(http://x/b)}', false],
    ['doubly escaped url', 'a{background:\\5c 75rl(http://x/c)}', false],
    ['url split by a comment', 'a{background:u/**/rl(http://x/d)}', true],
    ['image set of plain strings', 'a{background:image-set("http://x/g" 1x, "http://x/h" 2x)}', false],
    ['unclosed url', 'a{background:url(http://x/e', false],
    ['quoted url holding a bracket', "a{background:url('http://x/f)g')}", false],
  ])('%s', (_name, css, harmless) => {
    const out = neutraliseCss(css, false).css;
    // What the browser could still read as an address: a url( or image-set( token in the decoded text.
    expect(/url\(|image-set\(/i.test(out)).toBe(false);
    if (!harmless) expect(out).not.toContain('http://x/');
  });

  it.each([
    ['http://a/b', true], ['  //a/b', true], ['HTTPS:a', true], ['h\ttp://a', true], ['\\\\a\\b', true], ['ftp://a', true],
    ['cid:part1', false], ['data:image/png;base64,AA', false], ['images/a.png', false],
  ])('%s counts as remote: %s', (address, remote) => {
    expect(isRemote(address)).toBe(remote);
  });
});

describe('rendering key', () => {
  const view = { images: false, dark: false, asSent: false, highlight: [], compact: false, flat: false };
  it('two template letters of equal length and opening differ', () => {
    const a = '<p>Уважаемый клиент, ваш код: 1234</p>'.padEnd(200, ' ');
    const b = '<p>Уважаемый клиент, ваш код: 9876</p>'.padEnd(200, ' ');
    expect(renderingKey(1, a, view)).not.toBe(renderingKey(1, b, view));
    expect(renderingKey(1, a, view)).not.toBe(renderingKey(2, a, view));
    expect(renderingKey(1, a, view)).toBe(renderingKey(1, a, { ...view }));
  });
});

describe('sanitised letters kept for drawing again', () => {
  it('sanitises a letter once per picture choice and hands out copies that cannot change the kept one', () => {
    const sanitise = vi.fn(sanitiseLetter);
    const kept = new SanitisedLetters(2, sanitise);
    const html = letter('remote-image.html');
    const first = kept.get(7, html, false);
    first.fragment.querySelector('img')!.setAttribute('src', 'http://' + hostname + '/changed');
    const again = kept.get(7, html, false);
    expect(sanitise).toHaveBeenCalledTimes(1);
    expect(leaks(again.fragment)).toEqual([]);
    expect(again.blocked).toBe(first.blocked);
    kept.get(7, html, true);
    expect(sanitise).toHaveBeenCalledTimes(2);
    // Another letter with the same text is its own entry; the oldest entry goes first.
    kept.get(8, html, false);
    kept.get(7, html, false);
    expect(sanitise).toHaveBeenCalledTimes(4);
  });
});
