// A "mailto:" link as a new letter's fields: the web version receives such links as a
// query parameter once the browser hands them to the page. A value that cannot be
// decoded stays as typed rather than losing the letter.

export interface MailtoFields {
  to: string;
  cc: string;
  subject: string;
  body: string;
}

// "+" is a plus sign in an address, never a space: only percent escapes are decoded.
function decoded(value: string): string {
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

const addressList = (values: string[]) =>
  values.flatMap((v) => v.split(/[,;]/)).map((v) => v.trim()).filter(Boolean).join(', ');

/** The link's fields, or null when it is not a mailto link. */
export function parseMailto(link: string): MailtoFields | null {
  if (!/^mailto:/i.test(link)) return null;
  const rest = link.slice('mailto:'.length);
  const ask = rest.indexOf('?');
  const to = [decoded(ask < 0 ? rest : rest.slice(0, ask))];
  const cc: string[] = [];
  let subject = '';
  let body = '';
  if (ask >= 0) {
    for (const pair of rest.slice(ask + 1).split('&')) {
      const eq = pair.indexOf('=');
      const key = decoded(eq < 0 ? pair : pair.slice(0, eq)).toLowerCase();
      const value = decoded(eq < 0 ? '' : pair.slice(eq + 1));
      if (key === 'to') to.push(value);
      else if (key === 'cc') cc.push(value);
      else if (key === 'subject') subject = value;
      else if (key === 'body') body = value.replace(/\r\n/g, '\n');
    }
  }
  return { to: addressList(to), cc: addressList(cc), subject, body };
}
