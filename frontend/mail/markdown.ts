// The small markdown the application writes and reads: model answers, chat messages and
// the rich-text editors' values. Three conversions live here — markdown to HTML for
// showing and loading an editor, an editor's document tree back to markdown, and
// markdown to plain text for previews. Sanitising the HTML is the caller's concern.

const escapeHtml = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// A literal asterisk written as "\*" must survive the emphasis rules; it waits behind a
// character no text carries and comes back as a plain asterisk.
const keptStar = '\u0000';

/** One line's inline markup to HTML: links, bold, strike-through and emphasis. */
export function inlineMarkdown(text: string): string {
  let s = escapeHtml(text.replace(/\\\*/g, keptStar));
  s = s.replace(/\[([^\]]+)\]\((https?:\/\/[^\s)]+)\)/g, (_m, label: string, href: string) => `<a href="${href}">${label}</a>`);
  s = s.replace(/\*\*(?!\s)(.+?)\*\*/g, '<strong>$1</strong>');
  s = s.replace(/~~(?!\s)(.+?)~~/g, '<s>$1</s>');
  s = s.replace(/(^|[^\p{L}\p{N}*])\*(?![\s*])([^*]+?)\*(?![\p{L}\p{N}])/gu, '$1<em>$2</em>');
  s = s.replace(/(^|[^\p{L}\p{N}_])_(?![\s_])([^_]+?)_(?![\p{L}\p{N}])/gu, '$1<em>$2</em>');
  return s.replaceAll(keptStar, '*');
}

const heading = /^(#{1,6})\s(.*)$/;
const listLine = /^([ \t]*)([-•*–]|\d+[.)])\s(.*)$/;
const quoteLine = /^\s*>/;
const framed = (line: string) => /^\s*\|.*\|\s*$/.test(line);
const separatorRow = (line: string) => framed(line) && tableCells(line).every((c) => /^:?-{2,}:?$/.test(c));
const indentOf = (lead: string) => lead.replace(/\t/g, '    ').length;

/** The cells of a framed table line, split at bars that are not escaped. */
export function tableCells(line: string): string[] {
  const inner = line.trim().replace(/^\|/, '').replace(/(?<!\\)\|$/, '');
  return inner.split(/(?<!\\)\|/).map((c) => c.trim().replace(/\\\|/g, '|'));
}

interface Item { indent: number; numbered: boolean; text: string[] }

function listHtml(items: Item[]): string {
  let html = '';
  let i = 0;
  const level = (indent: number): string => {
    const tag = items[i].numbered ? 'ol' : 'ul';
    let out = `<${tag}>`;
    while (i < items.length && items[i].indent >= indent) {
      const item = items[i++];
      out += '<li><p>' + item.text.map(inlineMarkdown).join('<br>') + '</p>';
      if (i < items.length && items[i].indent > item.indent) out += level(items[i].indent);
      out += '</li>';
    }
    return out + `</${tag}>`;
  };
  while (i < items.length) html += level(items[i].indent);
  return html;
}

function tableHtml(head: string[], rows: string[][]): string {
  const cells = (tag: string, row: string[]) => row.map((c) => `<${tag}>${inlineMarkdown(c)}</${tag}>`).join('');
  return `<table><thead><tr>${cells('th', head)}</tr></thead><tbody>${rows.map((r) => `<tr>${cells('td', r)}</tr>`).join('')}</tbody></table>`;
}

/** Markdown to HTML: headings, pipe tables, quotes, nested lists and paragraphs. */
export function markdownToHtml(markdown: string): string {
  const lines = markdown.replace(/\r\n?/g, '\n').split('\n');
  const out: string[] = [];
  let paragraph: string[] = [];
  // The last table stays open across blank lines: a model that repeats the header after a
  // gap continues the same table rather than starting a second one.
  let table: { key: string; head: string[]; rows: string[][]; at: number } | null = null;
  const endParagraph = () => {
    if (paragraph.length) out.push('<p>' + paragraph.map(inlineMarkdown).join('<br>') + '</p>');
    paragraph = [];
  };
  const rowKey = (row: string[]) => row.map((c) => c.trim().toLowerCase()).join('|');
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (line.trim() === '') { endParagraph(); i++; continue; }
    if (framed(line) && i + 1 < lines.length && separatorRow(lines[i + 1])) {
      endParagraph();
      const head = tableCells(line);
      const rows: string[][] = [];
      i += 2;
      while (i < lines.length && framed(lines[i])) rows.push(tableCells(lines[i++]));
      const key = rowKey(head);
      if (table && table.key === key && out.length - 1 === table.at) {
        const have = new Set([key, ...table.rows.map(rowKey)]);
        for (const r of rows) if (!have.has(rowKey(r))) { table.rows.push(r); have.add(rowKey(r)); }
        out[table.at] = tableHtml(table.head, table.rows);
      } else {
        table = { key, head, rows, at: out.length };
        out.push(tableHtml(head, rows));
      }
      continue;
    }
    const h = heading.exec(line);
    if (h) {
      endParagraph();
      const level = h[1].length <= 2 ? 2 : 3;
      out.push(`<h${level}>${inlineMarkdown(h[2].trim())}</h${level}>`);
      i++;
      continue;
    }
    if (quoteLine.test(line)) {
      endParagraph();
      const inner: string[] = [];
      while (i < lines.length && quoteLine.test(lines[i])) inner.push(lines[i++].replace(/^\s*>\s?/, ''));
      out.push('<blockquote>' + markdownToHtml(inner.join('\n')) + '</blockquote>');
      continue;
    }
    if (listLine.test(line)) {
      endParagraph();
      const items: Item[] = [];
      while (i < lines.length) {
        const m = listLine.exec(lines[i]);
        if (m) items.push({ indent: indentOf(m[1]), numbered: /\d/.test(m[2]), text: [m[3].trim()] });
        else if (/^( {2,}|\t)\S/.test(lines[i]) && items.length) items.at(-1)!.text.push(lines[i].trim());
        else break;
        i++;
      }
      out.push(listHtml(items));
      continue;
    }
    paragraph.push(line.trim());
    i++;
  }
  endParagraph();
  return out.join('');
}

/** A node of a rich-text editor's document tree, as the editor hands it out as JSON. */
export interface DocNode {
  type: string;
  text?: string;
  attrs?: Record<string, unknown>;
  marks?: { type: string; attrs?: Record<string, unknown> }[];
  content?: DocNode[];
}

function inlineToMarkdown(nodes: DocNode[] = []): string {
  let s = '';
  for (const n of nodes) {
    if (n.type === 'hardBreak') { s += '\n'; continue; }
    if (n.type !== 'text') { s += inlineToMarkdown(n.content); continue; }
    let t = (n.text ?? '').replace(/\*/g, '\\*');
    const marks = new Map((n.marks ?? []).map((m) => [m.type, m]));
    if (marks.has('bold')) t = `**${t}**`;
    if (marks.has('italic')) t = `*${t}*`;
    if (marks.has('strike')) t = `~~${t}~~`;
    const link = marks.get('link');
    if (link?.attrs?.href) t = `[${t}](${String(link.attrs.href)})`;
    s += t;
  }
  return s;
}

const indentLines = (text: string, pad: string) => text.split('\n').map((l, i) => (i === 0 || l === '' ? l : pad + l)).join('\n');

function blockToMarkdown(node: DocNode): string {
  const kids = node.content ?? [];
  switch (node.type) {
    case 'paragraph': return inlineToMarkdown(kids);
    case 'heading': return '#'.repeat(Math.min(3, Math.max(1, Number(node.attrs?.level ?? 1)))) + ' ' + inlineToMarkdown(kids);
    case 'blockquote': return blocksToMarkdown(kids).split('\n').map((l) => '> ' + l).join('\n');
    case 'bulletList':
    case 'orderedList': {
      const start = Number(node.attrs?.start ?? 1);
      return kids.map((item, n) => {
        const marker = node.type === 'orderedList' ? `${start + n}. ` : '- ';
        const body = (item.content ?? []).map(blockToMarkdown).join('\n');
        return marker + indentLines(body, '    ');
      }).join('\n');
    }
    case 'table': {
      const rows = kids.map((row) => (row.content ?? []).map((cell) =>
        blocksToMarkdown(cell.content ?? []).replace(/\n+/g, ' ').replace(/\|/g, '\\|')));
      if (!rows.length) return '';
      const line = (cells: string[]) => '| ' + cells.join(' | ') + ' |';
      return [line(rows[0]), line(rows[0].map(() => '---')), ...rows.slice(1).map(line)].join('\n');
    }
    case 'horizontalRule': return '---';
    default: return kids.length ? blocksToMarkdown(kids) : inlineToMarkdown([node]);
  }
}

const blocksToMarkdown = (nodes: DocNode[]) => nodes.map(blockToMarkdown).join('\n\n');

/** An editor's document tree to markdown, blocks apart by a blank line. */
export function docToMarkdown(doc: DocNode): string {
  return blocksToMarkdown(doc.type === 'doc' ? doc.content ?? [] : [doc]);
}

/** Markdown reduced to its words, for previews and notifications. */
export function markdownToPlain(markdown: string): string {
  return markdown.replace(/\r\n?/g, '\n').split('\n')
    .filter((l) => !separatorRow(l))
    .map((l) => (framed(l) ? tableCells(l).join(' · ') : l))
    .map((l) => l.replace(/^\s*#{1,6}\s/, '').replace(/^\s*>\s?/, ''))
    .join('\n')
    .replace(/\\\*/g, keptStar)
    .replace(/\[([^\]]+)\]\([^)\s]+\)/g, '$1')
    .replace(/\*\*(.+?)\*\*/g, '$1')
    .replace(/~~(.+?)~~/g, '$1')
    .replace(/(^|[^\p{L}\p{N}*])\*(?![\s*])([^*\n]+?)\*(?![\p{L}\p{N}])/gu, '$1$2')
    .replace(/(^|[^\p{L}\p{N}_])_(?![\s_])([^_\n]+?)_(?![\p{L}\p{N}])/gu, '$1$2')
    .replaceAll(keptStar, '*')
    .replace(/\n{3,}/g, '\n\n');
}
