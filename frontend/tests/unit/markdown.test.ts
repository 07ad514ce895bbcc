// Markdown to HTML, an editor's document back to markdown, markdown to plain text, and
// meeting links taken into the application.
import { describe, expect, it, vi } from 'vitest';
import { docToMarkdown, markdownToHtml, markdownToPlain, type DocNode } from '../../mail/markdown';
import { openMeetingLink, type MeetingChat } from '../../mail/meetingLink';

describe('markdownToHtml', () => {
  it.each([
    ['headings of one or two marks are level 2, more are level 3', '# A\n## B\n#### C', '<h2>A</h2><h2>B</h2><h3>C</h3>'],
    ['lines of a paragraph keep their breaks; a blank line ends it', 'раз\nдва\n\nтри', '<p>раз<br>два</p><p>три</p>'],
    ['inline marks, an escaped star stays a star', '**жирно** и *курсив* и ~~нет~~ и \\*звезда\\*',
      '<p><strong>жирно</strong> и <em>курсив</em> и <s>нет</s> и *звезда*</p>'],
    ['underscores inside a word are no emphasis', 'snake_case_name и _да_', '<p>snake_case_name и <em>да</em></p>'],
    ['a star followed by a space is no emphasis', '2 * 3 * 4', '<p>2 * 3 * 4</p>'],
    ['only web links become links, and text is escaped', '[тут](https://x.ru/a) [нет](javascript:alert(1)) <b>',
      '<p><a href="https://x.ru/a">тут</a> [нет](javascript:alert(1)) &lt;b&gt;</p>'],
    ['a quote is converted inside', '> **важно**\n> - пункт', '<blockquote><p><strong>важно</strong></p><ul><li><p>пункт</p></li></ul></blockquote>'],
    ['nested lists by indentation, numbered where the level starts numbered', '- a\n    1. b\n    2. c\n- d',
      '<ul><li><p>a</p><ol><li><p>b</p></li><li><p>c</p></li></ol></li><li><p>d</p></li></ul>'],
    ['a tab counts as four spaces; a continuation line joins its item', '* a\n  дальше\n\t- b',
      '<ul><li><p>a<br>дальше</p><ul><li><p>b</p></li></ul></li></ul>'],
    ['a table, an escaped bar stays in its cell', '| Что | Сумма |\n|---|:--:|\n| a \\| b | 1 |',
      '<table><thead><tr><th>Что</th><th>Сумма</th></tr></thead><tbody><tr><td>a | b</td><td>1</td></tr></tbody></table>'],
    ['a repeated header after a gap continues the table without repeats', '| A | B |\n|--|--|\n| 1 | 2 |\n\n| a | b |\n| -- | -- |\n| 1 | 2 |\n| 3 | 4 |',
      '<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></tbody></table>'],
    ['a framed line without a separator is text', '| a |', '<p>| a |</p>'],
  ])('%s', (_n, md, html) => expect(markdownToHtml(md)).toBe(html));
});

const text = (t: string, ...marks: (string | { type: string; attrs: Record<string, unknown> })[]): DocNode =>
  ({ type: 'text', text: t, marks: marks.map((m) => (typeof m === 'string' ? { type: m } : m)) });
const para = (...content: DocNode[]): DocNode => ({ type: 'paragraph', content });

describe('docToMarkdown', () => {
  it('writes every kind of block, and reads back to the same HTML', () => {
    const doc: DocNode = { type: 'doc', content: [
      { type: 'heading', attrs: { level: 5 }, content: [text('Итог')] },
      para(text('Срок '), text('пятница', 'bold'), text(', '), text('*не*', 'italic'), { type: 'hardBreak' },
        text('см. '), text('смету', { type: 'link', attrs: { href: 'https://x.ru/s' } }), text(' и '), text('старое', 'strike')),
      { type: 'blockquote', content: [para(text('раз')), para(text('два'))] },
      { type: 'bulletList', content: [
        { type: 'listItem', content: [para(text('a')), { type: 'orderedList', attrs: { start: 3 }, content: [
          { type: 'listItem', content: [para(text('b'))] }, { type: 'listItem', content: [para(text('c'))] }] }] },
        { type: 'listItem', content: [para(text('d'))] }] },
      { type: 'table', content: [
        { type: 'tableRow', content: [{ type: 'tableHeader', content: [para(text('Что'))] }, { type: 'tableHeader', content: [para(text('Кто'))] }] },
        { type: 'tableRow', content: [{ type: 'tableCell', content: [para(text('a|b'))] }, { type: 'tableCell', content: [para(text('x'), { type: 'hardBreak' }, text('y'))] }] }] },
      { type: 'horizontalRule' },
    ] };
    const md = docToMarkdown(doc);
    expect(md).toBe([
      '### Итог',
      'Срок **пятница**, *\\*не\\**\nсм. [смету](https://x.ru/s) и ~~старое~~',
      '> раз\n> \n> два',
      '- a\n    3. b\n    4. c\n- d',
      '| Что | Кто |\n| --- | --- |\n| a\\|b | x y |',
      '---',
    ].join('\n\n'));
    expect(markdownToHtml(md)).toContain('<p>Срок <strong>пятница</strong>, <em>*не*</em><br>см. <a href="https://x.ru/s">смету</a> и <s>старое</s></p>');
    expect(markdownToHtml(md)).toContain('<ul><li><p>a</p><ol><li><p>b</p></li><li><p>c</p></li></ol></li><li><p>d</p></li></ul>');
    expect(markdownToHtml(md)).toContain('<td>a|b</td><td>x y</td>');
  });
});

describe('markdownToPlain', () => {
  it('keeps the words of tables, headings, quotes, marks and links', () => {
    expect(markdownToPlain('## Итог\n\n\n\n> **Срок** — *пятница*, ~~четверг~~\n| Что | Кто |\n|---|---|\n| смета | [Игорь](https://x.ru) |\n\\*сноска'))
      .toBe('Итог\n\nСрок — пятница, четверг\nЧто · Кто\nсмета · Игорь\n*сноска');
  });
});

describe('meeting links', () => {
  const chat = (over: Partial<MeetingChat> = {}): MeetingChat & { joined: string[][]; accepted: string[][] } => {
    const joined: string[][] = [], accepted: string[][] = [];
    return {
      joined, accepted,
      status: async () => [{ accountId: 'a', state: 'none' }, { accountId: 'b', state: 'offline' }, { accountId: 'c', state: 'online' }],
      byLink: async (acc) => (acc === 'c' ? { room_id: '!r' } : {}),
      rooms: async () => [{ accountId: 'x', roomId: '!r' }, { accountId: 'c', roomId: '!r', invite: true }],
      accept: async (acc, room) => { accepted.push([acc, room]); },
      join: (acc, room) => joined.push([acc, room]),
      ...over,
    };
  };

  it('joins the room of the first mailbox that knows the link, accepting a pending invitation', async () => {
    const c = chat();
    const byLink = vi.spyOn(c, 'byLink');
    expect(await openMeetingLink('https://chat.org.ru/meet/abc_123-x/?pw=1#top', c)).toBe(true);
    expect(byLink.mock.calls.map((x) => x[0])).toEqual(['b', 'c']);
    expect(c.accepted).toEqual([['c', '!r']]);
    expect(c.joined).toEqual([['c', '!r']]);
  });

  it.each([
    ['an id of five characters', 'https://chat.org.ru/meet/abcde', {}],
    ['a deeper path', 'https://chat.org.ru/meet/abcdef/more', {}],
    ['a cancelled meeting', 'https://chat.org.ru/meet/abcdef', { byLink: async () => ({ room_id: '!r', cancelled: true }) }],
    ['a failing status', 'https://chat.org.ru/meet/abcdef', { status: async () => { throw new Error('нет'); } }],
    ['no mailbox that knows it', 'https://chat.org.ru/meet/abcdef', { byLink: async () => { throw new Error('нет'); } }],
  ])('leaves %s to the browser', async (_n, url, over) => {
    const c = chat(over as Partial<MeetingChat>);
    expect(await openMeetingLink(url, c)).toBe(false);
    expect(c.joined).toEqual([]);
  });
});
