// The page's keys, where the focused control does not take them itself:
// space plays and pauses, the right arrow steps, R redraws, C held
// compares; space or Enter held on "Hold to compare" compares. What a
// control takes, by its kind:
//   text     a text field or a list: every key
//   range    a slider: the arrows (and Home, End and the page keys)
//   button   a button or a link: space and Enter
//   check    a checkbox: space
//   compare  "Hold to compare"
//   other    anything else: none

// What a key does: 'play', 'step', 'redraw', 'compare' (held) or
// 'release' (the compare let go), or null where the focused control takes
// it or nothing does. `down` for a key pressed, false for one let go.
export function keyAction({ key, kind, down = true, repeat = false, modified = false }) {
  if (modified) return null;
  const named = key.length === 1 ? key.toLowerCase() : key;
  if (kind === 'compare' && (named === ' ' || named === 'Enter')) return down ? (repeat ? null : 'compare') : 'release';
  if (named === 'c') return down ? (repeat || kind === 'text' ? null : 'compare') : 'release';
  if (!down || kind === 'text') return null;
  if (named === ' ') return kind === 'button' || kind === 'check' ? null : 'play';
  if (named === 'ArrowRight') return kind === 'range' ? null : 'step';
  if (named === 'r') return 'redraw';
  return null;
}
