// What the page's controls hold, and every edit of it: only what the engine
// took. A control shows this; what the engine refused is marked on the
// control and never copied. `held` has the text of each setting the page
// hosts under its row's name, starting as the engine's table says: the look
// picked, the tone (or the tone of the colour), the seed, the rates and so
// on. The set command's six values are held as numbers; a negative weave is
// the effect off, and the last weave the effect had on is kept for when it
// is switched on again.
//
// The engine (engine.js) is asked what choices resolve to and whether a
// text can be a setting; nothing here touches the page.

// The page's own choice of engine, kept with the settings but not put in
// links: both engines paint the same bytes, and it is each browser's to make.
export const ENGINE_CHOICES = ['auto', 'gpu', 'cpu'];
const WEAVE_WHEN_ON = 'weave-when-on';

export class PageSettings {
  constructor(engine) {
    this.engine = engine;
    const { settings, tones, looks } = engine.description;
    this.rows = settings;
    this.values = settings.filter((row) => row.kind === 'value');
    this.tones = tones;
    this.looks = looks;
    this.held = {};
    for (const row of settings) if (row.kind !== 'value') this.held[row.name] = row.start;
    this.numbers = this.values.map(() => 0);
    this.weaveWhenOn = 0;
    this.look = '';  // the named look the settings are, or ''
    this.engineChoice = 'auto';
    this.kept = this.keptSettings();
    this.takeLook(this.held.look);
    this.matchLook();
  }

  row(name) { return this.rows.find((row) => row.name === name); }
  text(name) { return this.held[name]; }
  get on() { return this.numbers[0] >= 0; }
  get everyDraw() { return this.held['every-draw'] === '1'; }

  // The set command of the values, the weave as it is (negative: off).
  setCommand() { return `s,${this.numbers.join(',')}`; }

  // The tone as the engine takes it: a named one, or the colour's RRGGBB.
  toneText() { return this.held.tone === this.tones.colour ? this.held['tone-colour'] : this.held.tone; }

  // The choices the engine takes for the settings: every one of the
  // effect's choices the page hosts, but the look, whose values, tone and
  // vignette the settings hold, and the six values, which the set command
  // carries.
  choices() {
    const choices = {};
    for (const row of this.rows) {
      if (!row.choice || row.kind === 'look' || row.kind === 'value') continue;
      choices[row.name] = row.kind === 'set' ? this.setCommand() : row.kind === 'tone' ? this.toneText() : this.held[row.name];
    }
    return choices;
  }

  // A value of the set command by its row; a weave of 0 or more is the
  // one the effect has when it is on.
  valueOf(row) { return this.numbers[this.values.indexOf(row)]; }
  setValue(row, number) { this.setValues(this.numbers.map((value, i) => (this.values[i] === row ? number : value))); }
  setValues(numbers) {
    this.numbers = [...numbers];
    if (this.numbers[0] >= 0) this.weaveWhenOn = this.numbers[0];
  }

  // "Effect on": on gives back the last weave the effect had on; off is
  // the weave -1, as the plug-in's set command switches the effect off.
  setOn(on) {
    if (on === this.on) return;
    this.numbers[0] = on ? this.weaveWhenOn : -1;
  }

  // A setting's text as the settings hold it: a rate as its number.
  hold(row, text) { this.held[row.name] = row.kind === 'rate' ? String(Number(text)) : text; }

  setTone(tone) {
    if (this.tones.named.includes(tone)) {
      this.held.tone = tone;
    } else {
      this.held.tone = this.tones.colour;
      this.held['tone-colour'] = tone.replace('#', '').toUpperCase();
    }
  }

  // Takes a look: its six values, its tone and its vignette.
  takeLook(name) {
    const resolved = this.engine.resolve({ look: name });
    if (!resolved) return;
    this.setValues(resolved.values);
    this.setTone(resolved.tone);
    this.held.vignette = resolved.vignette;
  }

  pickLook(name) {
    this.takeLook(name);
    this.held.look = name;
    this.look = name;
  }

  loadSetCommand(text) { this.setValues(this.engine.resolve({ set: text }).values); }

  // The named look the settings are, if any.
  matchLook() {
    const current = this.engine.resolve(this.choices());
    const look = this.looks.find((l) => {
      const resolved = this.engine.resolve({ look: l.name });
      return resolved.set === current.set && resolved.tone === current.tone && resolved.vignette === current.vignette;
    });
    this.look = look ? look.name : '';
  }

  // What a value's Reset goes back to: the picked look's value (its weave
  // at least 0, so that Reset switches the effect on).
  resetValue(row) {
    const i = this.values.indexOf(row);
    const resolved = this.engine.resolve({ look: this.held.look });
    return String(i === 0 ? Math.max(resolved.values[0], 0) : resolved.values[i]);
  }

  // The settings kept across a reload and in links, each under the name
  // of its row in the engine's setting table, which checks it when it is
  // read back: what the settings hold as that text, and how the text is
  // taken. Every row the page hosts but the six values (in the set
  // command) and the sheet (a file), in the table's order, but the set
  // command first, and the tone colour right before the tone, so that a
  // tone of a colour is that colour; then the page's own: the weave the
  // effect had on, and the engine picked (left out of links).
  keptSettings() {
    const kept = this.rows.filter((row) => row.kind !== 'value' && row.kind !== 'speck-sheet').map((row) => ({
      name: row.name,
      text: row.kind === 'set' ? () => this.setCommand() : row.kind === 'tone' ? () => this.toneText() : () => this.held[row.name],
      take: row.kind === 'set' ? (text) => this.loadSetCommand(text) : row.kind === 'tone' ? (text) => this.setTone(text)
        : (text) => this.hold(row, text),
    }));
    const moved = (name, to) => {
      const at = kept.findIndex((k) => k.name === name);
      if (at < 0) return;
      const [entry] = kept.splice(at, 1);
      kept.splice(Math.max(kept.findIndex((k) => k.name === to), 0), 0, entry);
    };
    moved('set', kept[0].name);
    moved('tone-colour', 'tone');
    kept.push({ name: WEAVE_WHEN_ON, text: () => String(this.weaveWhenOn),
                take: (text) => { if (!this.on) this.weaveWhenOn = Number(text); } });
    kept.push({ name: 'engine', text: () => this.engineChoice, take: (text) => { this.engineChoice = text; }, unlinked: true });
    return kept;
  }

  keptNames() { return this.kept.map(({ name }) => name); }

  keptTexts({ link = false } = {}) {
    return Object.fromEntries(this.kept.filter((kept) => !(link && kept.unlinked)).map(({ name, text }) => [name, text()]));
  }

  // Why a kept text cannot be the setting `name`: the engine's table says,
  // and the page itself for its own.
  keptProblem(name, text) {
    if (name === 'engine') {
      return ENGINE_CHOICES.includes(text) ? '' : `"${text}" is not an engine here: ${ENGINE_CHOICES.join(', ')}`;
    }
    if (name === WEAVE_WHEN_ON) {
      return this.engine.check('weave', text) || (Number(text) < 0 ? `"${text}" is not a weave the effect has on` : '');
    }
    return this.engine.check(name, text);
  }

  // Takes the kept texts `given` (name to text) as if typed, in the order
  // the settings are kept; what cannot be taken is left and named.
  restore(given) {
    const refused = [];
    for (const { name, take } of this.kept) {
      if (!given.has(name)) continue;
      const text = String(given.get(name));
      const problem = this.keptProblem(name, text);
      if (problem) refused.push(problem); else take(text);
    }
    this.matchLook();
    return refused;
  }
}
