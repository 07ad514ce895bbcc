// Markdown as the model writes it, to the HTML the letter editor loads, and the editor's
// document back to markdown-flavoured plain text (the letter's text part and what the
// model reads). Only what letters use: headings, emphasis, links, lists, quotes, tables.

const escape = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

function inline(text: string): string {
  return escape(text)
    .replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>')
    .replace(/(^|[^*\w])\*(?!\s)(.+?)\*(?!\w)/g, '$1<em>$2</em>')
    .replace(/~~(.+?)~~/g, '<s>$1</s>')
    .replace(/\[([^\]]+)\]\((https?:\/\/[^\s)]+|mailto:[^\s)]+)\)/g, '<a href="$2">$1</a>');
}

const cells = (line: string) => line.trim().replace(/^\||\|$/g, '').split('|').map((c) => c.trim());

export function markdownToHtml(markdown: string): string {
  const lines = markdown.replace(/\r\n?/g, '\n').split('\n');
  const out: string[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (!line.trim()) { i++; continue; }
    const heading = /^(#{1,6})\s+(.*)$/.exec(line);
    if (heading) {
      const level = Math.min(3, Math.max(2, heading[1].length));
      out.push('<h' + level + '>' + inline(heading[2]) + '</h' + level + '>');
      i++;
      continue;
    }
    if (/^\s*\|.*\|\s*$/.test(line) && /^\s*\|?\s*:?-{3,}/.test(lines[i + 1] ?? '')) {
      const head = cells(line);
      i += 2;
      const rows: string[][] = [];
      while (i < lines.length && /^\s*\|.*\|\s*$/.test(lines[i])) rows.push(cells(lines[i++]));
      out.push('<table><tbody><tr>' + head.map((c) => '<th><p>' + inline(c) + '</p></th>').join('') + '</tr>'
        + rows.map((r) => '<tr>' + r.map((c) => '<td><p>' + inline(c) + '</p></td>').join('') + '</tr>').join('') + '</tbody></table>');
      continue;
    }
    const list = /^\s*([-*•]|\d{1,2}[.)])\s+/.exec(line);
    if (list) {
      const ordered = /\d/.test(list[1]);
      const items: string[] = [];
      while (i < lines.length && /^\s*([-*•]|\d{1,2}[.)])\s+/.test(lines[i]) && /\d/.test(/^\s*(\S+)/.exec(lines[i])![1]) === ordered) {
        items.push('<li><p>' + inline(lines[i].replace(/^\s*([-*•]|\d{1,2}[.)])\s+/, '')) + '</p></li>');
        i++;
      }
      out.push(ordered ? '<ol>' + items.join('') + '</ol>' : '<ul>' + items.join('') + '</ul>');
      continue;
    }
    if (/^\s*>/.test(line)) {
      const quoted: string[] = [];
      while (i < lines.length && /^\s*>/.test(lines[i])) quoted.push(lines[i++].replace(/^\s*>\s?/, ''));
      out.push('<blockquote>' + markdownToHtml(quoted.join('\n')) + '</blockquote>');
      continue;
    }
    const para: string[] = [];
    while (i < lines.length && lines[i].trim() && !/^(#{1,6}\s|\s*>|\s*([-*•]|\d{1,2}[.)])\s+)/.test(lines[i])
      && !(/^\s*\|.*\|\s*$/.test(lines[i]) && /^\s*\|?\s*:?-{3,}/.test(lines[i + 1] ?? ''))) para.push(lines[i++]);
    out.push('<p>' + para.map(inline).join('<br>') + '</p>');
  }
  return out.join('');
}

interface DocNode { type: string; text?: string; attrs?: Record<string, unknown>; marks?: { type: string; attrs?: Record<string, unknown> }[]; content?: DocNode[] }

function inlineText(nodes: DocNode[] = []): string {
  return nodes.map((n) => {
    if (n.type === 'hardBreak') return '\n';
    if (n.type === 'image') return '';
    let t = n.text ?? '';
    for (const m of n.marks ?? []) {
      if (m.type === 'bold') t = '**' + t + '**';
      else if (m.type === 'italic') t = '*' + t + '*';
      else if (m.type === 'strike') t = '~~' + t + '~~';
      else if (m.type === 'link' && typeof m.attrs?.href === 'string' && m.attrs.href !== t) t = '[' + t + '](' + m.attrs.href + ')';
    }
    return t;
  }).join('');
}

function block(n: DocNode): string {
  switch (n.type) {
    case 'heading': return '#'.repeat(Number(n.attrs?.level ?? 2)) + ' ' + inlineText(n.content);
    case 'bulletList': return (n.content ?? []).map((li) => '- ' + (li.content ?? []).map(block).join('\n  ')).join('\n');
    case 'orderedList': return (n.content ?? []).map((li, k) => (k + 1) + '. ' + (li.content ?? []).map(block).join('\n   ')).join('\n');
    case 'blockquote': return (n.content ?? []).map(block).join('\n\n').split('\n').map((l) => '> ' + l).join('\n');
    case 'table': {
      const rows = (n.content ?? []).map((r) => '| ' + (r.content ?? []).map((c) => (c.content ?? []).map(block).join(' ').replace(/\n/g, ' ')).join(' | ') + ' |');
      if (rows.length) rows.splice(1, 0, '|' + ' --- |'.repeat((n.content?.[0]?.content ?? []).length));
      return rows.join('\n');
    }
    default: return inlineText(n.content);
  }
}

/** The editor's document as markdown-flavoured text, blocks separated by a blank line. */
export function docToMarkdown(doc: DocNode): string {
  return (doc.content ?? []).map(block).join('\n\n').replace(/\n{3,}/g, '\n\n').trim();
}
