// Links to the page: its settings in the address's fragment, each under its
// name in the engine's setting table (and the page's own names for its own
// settings). A link is read by what it says, not by how it is spelled:
// escaped or not (',' for '%2C', as chat programs show them), in any order,
// with some of the settings or all, and under the names earlier pages gave
// some of them.

// The names links made by earlier versions of the page gave some settings.
export const EARLIER_NAMES = { 'every-draw': 'startup', 'tick-rate': 'tickrate', 'draw-rate': 'drawrate' };

// What a fragment ('#set=s,3,2,...&look=old') gives of the settings named
// `names`: `given` by their names, `unknown` the pairs it has under no name
// the page keeps, and whether it is a link at all (it gives any of them).
export function readLink(fragment, names) {
  const earlier = new Map(Object.entries(EARLIER_NAMES).map(([name, old]) => [old, name]));
  const given = new Map(), unknown = [];
  const params = new URLSearchParams(fragment.replace(/^#/, ''));
  for (const [key, text] of params) {
    // A setting given under its name and an earlier one takes its name's,
    // and the other is named as one the page does not take.
    const name = names.includes(key) ? key : names.includes(earlier.get(key)) && !params.has(earlier.get(key)) ? earlier.get(key) : null;
    if (name) given.set(name, text); else unknown.push([key, text]);
  }
  return { linked: given.size > 0, given, unknown };
}

// The address of a link that carries `texts` (name to text, in order).
export const linkTo = (address, texts) => `${address.split('#')[0]}#${new URLSearchParams(texts)}`;

// Whether two sets of texts say the same: the same names, each the same text.
export function sameTexts(one, other) {
  const names = Object.keys(one);
  return names.length === Object.keys(other).length && names.every((name) => other[name] === one[name]);
}
