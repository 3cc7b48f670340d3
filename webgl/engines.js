// What our WebAssembly engines need from the script that runs them, in a
// browser or under Node.js: their texts, and the few WASI calls their C
// library makes.

// The text an engine hands out at `at` in its memory, up to its NUL.
export function engineText(memory, at) {
  const bytes = new Uint8Array(memory.buffer);
  let end = at;
  while (bytes[end] !== 0) ++end;
  return new TextDecoder().decode(bytes.subarray(at, end));
}

// The few WASI calls the engine's C library makes, answered for a page: no
// files, an environment of the page's choosing, and the browser's clock and
// randomness. Anything else reports "not supported".
export function makeWasi(memory, environment = {}) {
  const SUCCESS = 0, BAD_FILE = 8, NOT_SUPPORTED = 52;
  const encoder = new TextEncoder();
  const variables = Object.entries(environment).map(([name, value]) => encoder.encode(`${name}=${value}\0`));
  const view = () => new DataView(memory().buffer);
  const calls = {
    environ_sizes_get(count, size) {
      view().setUint32(count, variables.length, true);
      view().setUint32(size, variables.reduce((bytes, v) => bytes + v.length, 0), true);
      return SUCCESS;
    },
    environ_get(pointers, text) {
      const bytes = new Uint8Array(memory().buffer);
      variables.forEach((v, i) => {
        view().setUint32(pointers + 4 * i, text, true);
        bytes.set(v, text);
        text += v.length;
      });
      return SUCCESS;
    },
    args_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return SUCCESS;
    },
    args_get: () => SUCCESS,
    fd_write(fd, vectors, count, written) {
      let text = '', total = 0;
      for (let i = 0; i < count; ++i) {
        const at = view().getUint32(vectors + 8 * i, true), length = view().getUint32(vectors + 8 * i + 4, true);
        text += new TextDecoder().decode(new Uint8Array(memory().buffer, at, length));
        total += length;
      }
      if (fd !== 1 && fd !== 2) return BAD_FILE;
      console[fd === 1 ? 'log' : 'warn'](text);
      view().setUint32(written, total, true);
      return SUCCESS;
    },
    fd_close: () => BAD_FILE,
    fd_seek: () => BAD_FILE,
    fd_fdstat_get: () => BAD_FILE,
    proc_exit(code) { throw new Error(`the engine stopped (${code})`); },
    clock_time_get(id, precision, time) {
      view().setBigUint64(time, BigInt(Math.round(performance.now() * 1e6)), true);
      return SUCCESS;
    },
    random_get(at, length) {
      crypto.getRandomValues(new Uint8Array(memory().buffer, at, length));
      return SUCCESS;
    },
  };
  return new Proxy(calls, { get: (known, name) => known[name] || (() => NOT_SUPPORTED) });
}

// An engine's description of itself, a JSON text at `at`.
export function engineJson(memory, at) { return JSON.parse(engineText(memory, at)); }

// The bytes of an engine carried gzipped in base64, as the browser's own
// DecompressionStream unpacks them.
export async function unpackEngine(base64) {
  const packed = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  return new Response(new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
}

// An instance of an engine (its bytes, or the module compiled from them)
// with its WASI calls answered, started as the library it is: its exports.
export async function startEngine(compiled, environment = {}) {
  let memory = null;
  const made = await WebAssembly.instantiate(compiled, { wasi_snapshot_preview1: makeWasi(() => memory, environment) });
  const { exports } = made.instance ?? made;
  memory = exports.memory;
  exports._initialize();
  return exports;
}
