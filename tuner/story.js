// The draws since the last start, which the tool's command line makes
// again: for each draw whether a tick came before it (the first draws, as
// many as the tool makes, and one more), the ticks since the last draw, and
// whether the settings changed after the first draw, as a set command from
// the game's script does.
export class Story {
  constructor(mostDraws) {
    this.mostDraws = mostDraws;
    this.clear();
  }

  clear() {
    this.ticked = '';
    this.draws = 0;
    this.ticks = 0;
    this.resent = false;
  }

  tick() { this.ticks += 1; }

  draw() {
    if (this.ticked.length <= this.mostDraws) this.ticked += this.ticks > 0 ? '1' : '0';
    this.draws += 1;
    this.ticks = 0;
  }

  // '1' for each draw that made a new frame, '0' for each that repeated
  // one: a draw after a tick, or every draw where every draw is a new frame.
  made(everyDraw) { return everyDraw ? '1'.repeat(this.ticked.length) : this.ticked; }

  // Whether every draw since the start is kept, so that they can be made
  // again with other settings.
  get whole() { return this.draws > 0 && this.ticked.length >= this.draws; }

  // The draws once more, in order: whether a tick comes before each, and
  // whether it is the last; then the ticks since it.
  * again() {
    for (let draw = 0; draw < this.draws; ++draw) {
      yield { tick: this.ticked[draw] === '1', last: draw + 1 === this.draws };
    }
  }
}
