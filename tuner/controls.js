// The tuner page's controls, made from the engine's setting table: each
// kind of setting has one way to make its control, labelled from its row,
// with the row's limits, useful range and help, in the group of controls
// the row names or else its kind's. What the settings do is the page's
// (tuner.js), through `page`:
//   page.shown(row)        the text the control shows, as the settings hold it
//   page.problem(row, t)   why a text typed cannot be the setting, or ''
//   page.take(row, t)      a text the user gave (checked where typed)
//   page.options(row)      a list's entries, [value, text, title] each
//   page.reset(row)        the text a value's Reset goes back to
//   page.open(row, file)   a file the user gave
//   page.say(text)         a line for the status, '' for none
//   page.unsay(text)       the status cleared where it still says this

// A text field checked as it is typed: what `problemOf` refuses is marked
// and named, and the settings go back to what they held before the edit
// began, so that no prefix of a refused text stays taken. When the field is
// left, it shows what the settings hold again, and its refusal leaves the
// status line.
function markedField(input, problemOf, commit, shown, page) {
  let before = null;  // what the settings held when this edit began
  let refusal = '';   // what the status says of this field
  const begin = () => { if (before === null) before = shown(); };
  input.addEventListener('focus', begin);
  input.addEventListener('input', () => {
    begin();
    const problem = problemOf(input.value.trim());
    if (problem) {
      input.setAttribute('aria-invalid', 'true');
      page.say(problem);
      refusal = problem;
      if (shown() !== before) commit(before);
      return;
    }
    input.removeAttribute('aria-invalid');
    if (refusal) page.unsay(refusal);
    refusal = '';
    commit(input.value.trim());
  });
  const end = () => {
    before = null;
    input.value = shown();
    input.removeAttribute('aria-invalid');
    if (refusal) page.unsay(refusal);
    refusal = '';
  };
  input.addEventListener('change', end);
  // Left without a refusal, the edit ends too: the next one begins from
  // what the settings hold then, which a slider or a reset may have moved.
  input.addEventListener('blur', () => { if (input.getAttribute('aria-invalid') === 'true') end(); else before = null; });
}

function element(tag, properties = {}, attributes = {}) {
  const made = Object.assign(document.createElement(tag), properties);
  for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
  return made;
}

// The control inside its label, the row's help its title.
function placeLabelled(row, control, place) {
  const wrap = element('label', { title: row.help });
  wrap.append(`${row.label} `, control);
  place.append(wrap);
}

// A number the engine checks as it is typed, with room after it for a button.
function textField(row, page, place) {
  const input = element('input', { type: 'text', id: row.name, title: row.help, value: page.shown(row) });
  if (row.most > row.least) input.inputMode = 'numeric';
  const line = element('span', { className: 'row' });
  line.append(input);
  place.append(element('label', { htmlFor: row.name, textContent: row.label, title: row.help }), line);
  markedField(input, (text) => page.problem(row, text), (text) => page.take(row, text), () => page.shown(row), page);
  return {
    show() {
      input.value = page.shown(row);
      input.removeAttribute('aria-invalid');
    },
  };
}

// A flag: checked is 1.
function checkBox(row, page, place) {
  const box = element('input', { type: 'checkbox', id: row.name });
  const wrap = element('label', { className: 'check', title: row.help });
  wrap.append(box, ` ${row.label}`);
  place.append(wrap);
  box.addEventListener('input', () => page.take(row, box.checked ? '1' : '0'));
  return { show() { box.checked = page.shown(row) === '1'; } };
}

// One of a list: the looks, the tones, or the row's suggested values. A
// value the settings hold beyond them (a scale of 0.5 from a link) is
// listed too while it is held.
function list(row, page, place) {
  const select = element('select', { id: row.name });
  select.append(...page.options(row).map(([value, text, title]) => element('option', { value, textContent: text, title: title ?? '' })));
  placeLabelled(row, select, place);
  let extra = null;
  select.addEventListener('input', () => {
    if (extra && select.value !== extra.value) {
      extra.remove();
      extra = null;
    }
    page.take(row, select.value);
  });
  return {
    show() {
      const value = page.shown(row);
      extra?.remove();
      extra = null;
      if (![...select.options].some((option) => option.value === value)) {
        extra = element('option', { value, textContent: value });
        select.append(extra);
      }
      select.value = value;
    },
  };
}

// A colour, held as RRGGBB.
function colourField(row, page, place) {
  const input = element('input', { type: 'color', id: row.name });
  placeLabelled(row, input, place);
  input.addEventListener('input', () => page.take(row, input.value.slice(1).toUpperCase()));
  return { show() { input.value = `#${page.shown(row).toLowerCase()}`; } };
}

// A decimal on a slider over its useful range, moved in twentieths of it
// by the keys and the pointer, the value shown beside the label. It shows
// any value the settings hold where it is, also between two twentieths
// (0.37 from a link), and a key moves it to the next twentieth.
function slider(row, page, place) {
  const shownValue = element('output', { id: `${row.name}-value` }, { for: row.name });
  const wrap = element('label', { htmlFor: row.name, title: row.help });
  wrap.append(`${row.label} `, shownValue);
  const input = element('input', { type: 'range', id: row.name, min: row.usefulLeast, max: row.usefulMost,
                                   step: 'any', title: row.help });
  place.append(wrap, input);
  const step = (row.usefulMost - row.usefulLeast) / 20;
  // The twentieth `n`, written as the slider's own step would give it.
  const at = (n) => String(Number((row.usefulLeast + Math.min(Math.max(n, 0), 20) * step).toPrecision(12)));
  const take = (text) => {
    input.value = text;
    shownValue.textContent = text;
    page.take(row, text);
  };
  input.addEventListener('input', () => take(at(Math.round((Number(input.value) - row.usefulLeast) / step))));
  const keys = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1, PageUp: 5, PageDown: -5 };
  input.addEventListener('keydown', (event) => {
    const by = keys[event.key];
    if (!by) return;
    event.preventDefault();
    // From between two twentieths, the first key goes to the next one.
    const n = (Number(input.value) - row.usefulLeast) / step, near = Math.round(n);
    const from = Math.abs(n - near) < 1e-9 ? near : by > 0 ? Math.floor(n) : Math.ceil(n);
    take(at(from + by));
  });
  return {
    show() {
      input.value = page.shown(row);
      shownValue.textContent = page.shown(row);
    },
  };
}

// A PNG file.
function fileField(row, page, place) {
  const input = element('input', { type: 'file', id: row.name, accept: 'image/png' });
  placeLabelled(row, input, place);
  input.addEventListener('change', () => {
    const file = input.files[0];
    input.value = '';  // so that choosing the same file again reads it again
    if (file) page.open(row, file);
  });
  return { show() {} };
}

// One of the set command's values: a slider over its useful range, the
// number as typed (which may go beyond it) and a reset to the look's.
function valueControl(row, page, place) {
  const { name } = row;
  const labelled = element('label', { htmlFor: `${name}-number`, textContent: `${name}: ${row.help}` });
  const slide = element('input', { type: 'range', id: `${name}-slider`, min: row.usefulLeast, max: row.usefulMost,
                                   step: 1, value: row.usefulLeast }, { 'aria-label': `${name} (slider)` });
  const number = element('input', { type: 'text', id: `${name}-number`, inputMode: 'numeric', title: row.help });
  const reset = element('button', { type: 'button', id: `${name}-reset`, textContent: 'Reset' },
                        { 'aria-label': `Reset ${name} to the look's` });
  const useful = element('span', { id: `${name}-useful`, className: 'useful' });
  const showSlider = () => {
    const value = Number(page.shown(row));
    slide.value = String(Math.min(Math.max(value, row.usefulLeast), row.usefulMost));
    const range = `${row.usefulLeast} to ${row.usefulMost}`;
    useful.textContent = value < row.usefulLeast || value > row.usefulMost
      ? `beyond the useful ${range}: the effect takes it as it is` : `useful: ${range}`;
  };
  const show = () => {
    number.value = page.shown(row);
    number.removeAttribute('aria-invalid');
    showSlider();
  };
  // From the number as typed, or from the slider or a reset, shown in the number.
  const commit = (text, typed = false) => {
    page.take(row, text);
    if (typed) showSlider(); else show();
  };
  slide.addEventListener('input', () => commit(slide.value));
  markedField(number, (text) => page.problem(row, text), (text) => commit(text, true), () => page.shown(row), page);
  reset.addEventListener('click', () => commit(page.reset(row)));
  const line = element('div', { className: 'value' });
  line.append(slide, number, reset);
  place.append(labelled, line, useful);
  return { show };
}

// Each kind's control, and the group it goes in unless its row names one.
// The set command has none of its own: its values and the paste field are
// its controls. The scale has a group of its own, ahead of the extras, since
// it sizes the picture every other extra is drawn on.
const CONTROL_KINDS = {
  value: { group: 'values', make: valueControl },
  seed: { group: 'timing', make: textField },
  flag: { group: 'timing', make: checkBox },
  rate: { group: 'timing', make: textField },
  'speck-sheet': { group: 'specks', make: fileField },
  cells: { group: 'specks', make: textField },
  look: { group: 'look', make: list },
  tone: { group: 'extras', make: list },
  'tone-colour': { group: 'extras', make: colourField },
  decimal: { group: 'extras', make: slider },
  scale: { group: 'size', make: list },
};

// The controls of the rows, in the table's order within each group, by
// the row's name.
export function makeControls(rows, page) {
  const controls = {};
  for (const row of rows) {
    const kind = CONTROL_KINDS[row.kind];
    if (!kind) continue;
    const place = document.querySelector(`[data-group="${row.group || kind.group}"]`);
    controls[row.name] = kind.make(row, page, place);
  }
  return controls;
}
