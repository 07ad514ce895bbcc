// Ready-made signatures for the signature editor: the brands with their marks drawn into
// pictures mail clients show, the four layouts, the user's own saved templates, and the
// shrinking of a picture put into a signature. The editor itself belongs to the settings.

import { escapeAttr } from './letterRules';

export type Call = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface Brand { id: string; name: string; brand: string; second: string; ink: string }

export const signatureBrands: readonly Brand[] = [
  { id: 'vorna', name: 'Ворна', brand: '#7c3aed', second: '#8b5cf6', ink: '#1d1d24' },
  { id: 'brivel', name: 'Бривель', brand: '#5b626c', second: '#8a9099', ink: '#2f3540' },
  { id: 'gomola', name: 'Гомола', brand: '#ff613b', second: '#f5c343', ink: '#111112' },
  { id: 'fenira', name: 'Фенира', brand: '#7c3aed', second: '#6d4ae0', ink: '#1f1640' },
];
export const brandOf = (id: string) => signatureBrands.find((b) => b.id === id) ?? signatureBrands[0];

/** The square drawing of a brand's mark, 48 × 48. */
export function markDrawing(id: string): string {
  const b = brandOf(id);
  const svg = (inner: string) => '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 48">' + inner + '</svg>';
  if (b.id === 'brivel') {
    return svg('<rect x="4" y="4" width="40" height="40" rx="10" fill="' + b.brand + '"/><path d="M16 12h10a7 7 0 0 1 0 14h-10zM16 26h12a6 6 0 0 1 0 12h-12z" fill="none" stroke="#fff" stroke-width="4"/>');
  }
  if (b.id === 'gomola') {
    return svg('<circle cx="24" cy="24" r="20" fill="' + b.brand + '"/><circle cx="24" cy="24" r="9" fill="' + b.second + '"/>');
  }
  if (b.id === 'fenira') {
    return svg('<path d="M24 4 44 24 24 44 4 24z" fill="' + b.brand + '"/><path d="M24 14 34 24 24 34 14 24z" fill="' + b.second + '"/>');
  }
  return svg(
    ['10.5', '21.5'].map((y) => '<rect x="2.4" y="' + y + '" width="12" height="5" rx="2.5" fill="' + b.brand + '"/>').join('')
    + '<rect x="2.4" y="32.5" width="8" height="5" rx="2.5" fill="' + b.brand + '"/>'
    + '<rect x="21.4" y="5" width="5.2" height="38" rx="2.6" fill="' + b.second + '"/>'
    + '<circle cx="38" cy="16.5" r="4.4" fill="#2dd4bf"/><circle cx="38" cy="31.5" r="4.4" fill="#2dd4bf"/>',
  );
}

const marks = new Map<string, Promise<string>>();

/** The mark as a PNG data address, with the brand's word beside it when asked; drawn once per page. */
export function brandMark(id: string, withWord = true): Promise<string> {
  const key = brandOf(id).id + '|' + withWord;
  let mark = marks.get(key);
  if (!mark) {
    mark = drawMark(brandOf(id), withWord);
    marks.set(key, mark);
    mark.catch(() => marks.delete(key));
  }
  return mark;
}

async function drawMark(b: Brand, withWord: boolean): Promise<string> {
  const picture = new Image();
  picture.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(markDrawing(b.id));
  await new Promise<void>((ok, fail) => {
    picture.onload = () => ok();
    picture.onerror = () => fail(new Error('знак не нарисовался'));
  });
  const canvas = document.createElement('canvas');
  const font = '700 48px -apple-system, "Segoe UI", Arial, sans-serif';
  const context = canvas.getContext('2d');
  if (!context) throw new Error('знак не нарисовался');
  context.font = font;
  const word = withWord ? 20 + Math.ceil(context.measureText(b.name).width) + 4 : 0;
  canvas.width = 80 + word;
  canvas.height = 80;
  context.drawImage(picture, 0, 0, 80, 80);
  if (withWord) {
    context.font = font;
    context.textBaseline = 'middle';
    context.fillStyle = b.ink;
    context.fillText(b.name, 100, 42);
  }
  return canvas.toDataURL('image/png');
}

export interface Person { name: string; title: string; company: string; phone: string; email: string }
export interface SignatureTemplate { id: string; name: string; theme?: string; html: string; own?: boolean }

const placeholders: Person = { name: 'Имя Фамилия', title: 'Должность', company: 'Компания', phone: '+7 000 000-00-00', email: 'name@company.ru' };
const grey = (t: string, size = 13) => '<span style="color:#6b6b7b;font-size:' + size + 'px">' + t + '</span>';

/** The four layouts of a brand, given its marks (wide with the word, square without). */
export function layoutTemplates(brandId: string, person: Partial<Person>, wide: string, square: string): SignatureTemplate[] {
  const b = brandOf(brandId);
  const f = Object.fromEntries(Object.entries(placeholders).map(([k, empty]) => {
    const v = (person[k as keyof Person] ?? '').trim();
    return [k, escapeAttr(v || empty)];
  })) as unknown as Person;
  const img = (src: string, width: number, alt: string) => '<img src="' + src + '" width="' + width + '" alt="' + escapeAttr(alt) + '">';
  const layouts: [string, string, string][] = [
    ['classic', 'Классическая', '<p><strong>' + f.name + '</strong><br>' + f.title + ' · ' + f.company + '</p><p>'
      + grey('Тел.: ' + f.phone + '<br>' + f.email) + '</p>' + img(wide, 120, b.name)],
    ['left', 'Логотип слева', '<table><tr><td>' + img(square, 56, b.name) + '</td><td><p><strong style="color:' + b.brand
      + ';font-size:16px">' + f.name + '</strong><br>' + f.title + '<br>' + grey(f.company + ' · ' + f.phone + ' · ' + f.email, 12)
      + '</p></td></tr></table>'],
    ['accent', 'С акцентом', img(wide, 104, b.name) + '<p><strong style="color:' + b.brand + ';font-size:17px">' + f.name
      + '</strong><br>' + f.title + '</p><p>' + grey(f.company + '<br>' + f.phone + ' · ' + f.email) + '</p>'],
    ['short', 'Коротко', '<p><strong>' + f.name + '</strong> · ' + f.title + '<br>' + grey(f.phone + ' · ' + f.email, 12) + '</p>'
      + img(square, 32, b.name)],
  ];
  return layouts.map(([layout, name, html]) => ({ id: b.id + ':' + layout, name, theme: b.id, html }));
}

export async function brandTemplates(brandId: string, person: Partial<Person>): Promise<SignatureTemplate[]> {
  const [wide, square] = await Promise.all([brandMark(brandId, true), brandMark(brandId, false)]);
  return layoutTemplates(brandId, person, wide, square);
}

const templatesKey = 'signature_templates';
const ownLimit = 24;

export async function ownTemplates(call: Call): Promise<SignatureTemplate[]> {
  try {
    const text = await call('get_setting', { key: templatesKey });
    const list = JSON.parse(typeof text === 'string' ? text : '[]') as unknown;
    if (!Array.isArray(list)) return [];
    return list.filter((t) => t && typeof t.html === 'string')
      .map((t) => ({ id: String(t.id), name: String(t.name ?? ''), html: t.html as string, own: true }));
  } catch {
    return [];
  }
}

async function storeOwn(call: Call, list: SignatureTemplate[]): Promise<SignatureTemplate[]> {
  await call('set_setting', { key: templatesKey, value: JSON.stringify(list.map(({ id, name, html }) => ({ id, name, html }))) });
  return list;
}

/** Newest first; a template of the same name is replaced, and the oldest beyond 24 go. */
export async function saveOwnTemplate(call: Call, name: string, html: string, now = Date.now()): Promise<SignatureTemplate[]> {
  const title = name.trim() || 'Мой шаблон';
  const list = (await ownTemplates(call)).filter((t) => t.name !== title);
  return storeOwn(call, [{ id: 'own:' + now, name: title, html, own: true }, ...list].slice(0, ownLimit));
}

export async function deleteOwnTemplate(call: Call, id: string): Promise<SignatureTemplate[]> {
  return storeOwn(call, (await ownTemplates(call)).filter((t) => t.id !== id));
}

/** A picture for a signature, at most `maxWidth` wide; pictures with transparency stay PNG unless that is too long. */
export async function shrinkPicture(file: Blob, maxWidth = 600): Promise<{ src: string; w: number; h: number }> {
  const url = URL.createObjectURL(file);
  try {
    const picture = new Image();
    picture.src = url;
    await picture.decode();
    const scale = Math.min(1, maxWidth / picture.naturalWidth);
    const w = Math.max(1, Math.round(picture.naturalWidth * scale));
    const h = Math.max(1, Math.round(picture.naturalHeight * scale));
    const draw = (white: boolean) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const c = canvas.getContext('2d')!;
      if (white) { c.fillStyle = '#fff'; c.fillRect(0, 0, w, h); }
      c.drawImage(picture, 0, 0, w, h);
      return canvas;
    };
    const transparent = /^image\/(png|gif|svg\+xml|webp)$/.test(file.type);
    if (transparent) {
      const png = draw(false).toDataURL('image/png');
      if (png.length <= 400_000) return { src: png, w, h };
    }
    return { src: draw(true).toDataURL('image/jpeg', 0.88), w, h };
  } finally {
    URL.revokeObjectURL(url);
  }
}
