// The page's audio output: plays the blocks of stereo samples that the page mixes in the show's
// module player and posts here, and tells the page how far it has played, which is when the
// page mixes the next blocks.
class LumoOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];      // [left, right] Float32Array pairs, oldest first
    this.offset = 0;       // frames of blocks[0] already played
    this.played = 0;       // frames taken from the blocks so far
    this.starved = 0;      // render quanta that found no samples
    this.quanta = 0;
    this.port.onmessage = (e) => {
      if (e.data.left) {
        this.blocks.push([e.data.left, e.data.right]);
      } else if (e.data.clear) {
        // What is dropped counts as played, so that the page, which mixes what it has fed
        // beyond what was played, fills the whole lead again when the music goes on.
        for (const [bl] of this.blocks) this.played += bl.length;
        this.played -= this.offset;
        this.blocks = [];
        this.offset = 0;
        this.port.postMessage({ played: this.played, starved: this.starved });
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    const n = left.length;
    let i = 0;
    while (i < n && this.blocks.length) {
      const [bl, br] = this.blocks[0];
      const take = Math.min(n - i, bl.length - this.offset);
      left.set(bl.subarray(this.offset, this.offset + take), i);
      right.set(br.subarray(this.offset, this.offset + take), i);
      i += take;
      this.offset += take;
      this.played += take;
      if (this.offset === bl.length) { this.blocks.shift(); this.offset = 0; }
    }
    if (i < n) {
      // Silence before the music starts is no shortage; after that it is.
      if (this.played > 0) this.starved++;
      left.fill(0, i);
      right.fill(0, i);
    }
    // Every 8 quanta (21 ms): the page then mixes what it takes to stay LEAD frames ahead.
    if (++this.quanta % 8 === 0) this.port.postMessage({ played: this.played, starved: this.starved });
    return true;
  }
}

registerProcessor('lumo-output', LumoOutput);
