// Which palettes are offered: branded ones by the mailboxes' and organisations' domains
// unless the hidden setting says otherwise; and the stored choices read defensively.

import { describe, expect, it } from 'vitest';
import { readVisibilityMap, themeIsVisible, visibilityDomains } from '../../settings/theme';

describe('branded palettes', () => {
  const domains = visibilityDomains([{ email: 'ceo@Go-Mola.ru' }, { email: 'me@yandex.ru' }], []);

  it.each([
    ['gomola', {}, true],
    ['gomola', { gomola: 'off' }, false],
    ['brivel', {}, false],
    ['brivel', { brivel: 'on' }, true],
    ['fenira', { fenira: 'auto' }, false],
    // The product's own and the plain palettes are always offered.
    ['vorna', { vorna: 'off' }, true],
    ['graphite', {}, true],
  ] as const)('%s with %j', (id, map, want) => {
    expect(themeIsVisible(id, { map: { ...map }, domains, loaded: true })).toBe(want);
  });

  it('an organisation name of two words becomes one domain entry that still matches', () => {
    const fromOrg = visibilityDomains([], [{ org: 'Fenira Group', internalDomains: ['Corp.example'] }]);
    expect(fromOrg).toEqual(['corp.example', 'feniragroup']);
    expect(themeIsVisible('fenira', { map: {}, domains: fromOrg, loaded: true })).toBe(true);
  });

  it.each([
    ['{"gomola":"off","brivel":"on"}', { gomola: 'off', brivel: 'on' }],
    ['{"gomola":"never","vorna":"off","fenira":1}', {}],
    ['not json', {}],
    ['[1,2]', {}],
    [null, {}],
  ])('stored map %s', (text, want) => expect(readVisibilityMap(text)).toEqual(want));
});
