// A "mailto:" link as a new letter's fields: the web version receives such links as a
// query parameter once the browser hands them to the page. A value that cannot be
// decoded stays as typed rather than losing the letter.

import type { AddressBar } from '../client/web/session';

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

/**
 * The link the browser handed to the web version as the page parameter "mailto": taken
 * once and dropped from the address, so that a reload opens no second letter. The raw
 * value is decoded here, not by URLSearchParams, which would read a "+" as a space.
 * Anything but a mailto link opens nothing.
 */
export function takeMailtoParameter(address: AddressBar): MailtoFields | null {
  const url = new URL(address.href);
  const pairs = url.search.slice(1).split('&').filter(Boolean);
  const isLink = (pair: string) => pair.split('=')[0] === 'mailto';
  const pair = pairs.find(isLink);
  if (pair === undefined) return null;
  const kept = pairs.filter((p) => !isLink(p));
  url.search = kept.length ? '?' + kept.join('&') : '';
  address.replace(url.href);
  return parseMailto(decoded(pair.slice('mailto='.length)));
}
