// A small web game as its developer writes one with nitrate-webgl, bundled
// three ways by the package test (an ES import, a CommonJS require, the
// script tag's global): its scene is a picture it uploads into a texture,
// its frame goes through the film into a texture it reads back. What the
// test asks of it is on `window.game`; frames come back as RGB rows from
// the picture's top, in base64.
export function makeGame(NitrateFilm) {
  const base64 = (bytes) => {
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    return btoa(text);
  };
  const bytesOf = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

  // The game's canvas and context; a lost context may be given back.
  function screen(width, height) {
    const canvas = document.createElement('canvas');
    Object.assign(canvas, { width, height });
    document.body.append(canvas);
    canvas.addEventListener('webglcontextlost', (event) => event.preventDefault());
    return { canvas, gl: canvas.getContext('webgl2') };
  }

  // The scene as a texture (its first row the picture's last with
  // `bottomUp`, as GL draws), and the texture the film draws into.
  function sceneOf(gl, rgb, width, height, bottomUp) {
    const rgba = new Uint8Array(4 * width * height);
    for (let y = 0; y < height; ++y) {
      const row = bottomUp ? height - 1 - y : y;
      for (let x = 0; x < width; ++x) {
        rgba.set(rgb.subarray(3 * (y * width + x), 3 * (y * width + x) + 3), 4 * (row * width + x));
        rgba[4 * (row * width + x) + 3] = 255;
      }
    }
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
    const target = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, target);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
    const framebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, target, 0);
    return { texture, width, height, bottomUp };
  }

  // The framebuffer's picture as RGB rows from the picture's top.
  function readBack(gl, { width, height, bottomUp }) {
    const rgba = new Uint8Array(4 * width * height), rgb = new Uint8Array(3 * width * height);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
    for (let y = 0; y < height; ++y) {
      const row = bottomUp ? height - 1 - y : y;
      for (let x = 0; x < width; ++x) rgb.set(rgba.subarray(4 * (row * width + x), 4 * (row * width + x) + 3), 3 * (y * width + x));
    }
    return base64(rgb);
  }

  const refusal = async (work) => {
    try {
      await work();
      return null;
    } catch (error) {
      return error.message;
    }
  };

  return {
    version: NitrateFilm.version,

    // `frames` ticks, each followed by 1 + `redraws` draws; a change that
    // is refused may be tried after the first frame.
    async play({ rgb, width, height, settings, frames, redraws, bottomUp = false, refusedChange, sheet }) {
      const { gl } = screen(width, height);
      const scene = sceneOf(gl, bytesOf(rgb), width, height, bottomUp);
      const film = await NitrateFilm.load(gl, { width, height, settings, bottomUp,
                                                sheet: sheet && { ...sheet, rgba: bytesOf(sheet.rgba) } });
      const shown = [];
      let refused = null;
      for (let frame = 0; frame < frames; ++frame) {
        film.tick();
        for (let draw = 0; draw <= redraws; ++draw) {
          film.draw(scene.texture);
          shown.push(readBack(gl, scene));
        }
        if (frame === 0 && refusedChange) refused = await refusal(() => film.change(refusedChange));
      }
      film.dispose();
      return { shown, refused };
    },

    // A frame, a change, three frames, and a restart with the first
    // settings, two frames: the frames and the set commands on the way.
    async changeAndRestart({ rgb, width, height, settings, change }) {
      const { gl } = screen(width, height);
      const scene = sceneOf(gl, bytesOf(rgb), width, height, false);
      const film = await NitrateFilm.load(gl, { width, height, settings });
      const frame = () => { film.tick(); film.draw(scene.texture); return readBack(gl, scene); };
      const before = [frame(), film.setCommand];
      film.change(change);
      const changed = [frame(), frame(), frame(), film.setCommand];
      film.restart(settings);
      const restarted = [frame(), frame(), film.setCommand];
      film.dispose();
      return { before, changed, restarted };
    },

    // What load refuses, with its message, or null.
    refusedLoad({ width, height, settings }) {
      return refusal(() => NitrateFilm.load(screen(8, 8).gl, { width, height, settings }));
    },

    // What a film refuses as a game misuses it.
    async misuse({ rgb, width, height }) {
      const { gl } = screen(width, height);
      const scene = sceneOf(gl, bytesOf(rgb), width, height, false);
      const small = sceneOf(gl, bytesOf(rgb).subarray(0, 3 * 64 * 48), 64, 48, false);
      const film = await NitrateFilm.load(gl, { width, height, settings: { look: 'old' } });
      const said = {
        otherTexture: await refusal(() => film.draw(small.texture)),
        otherBytes: await refusal(() => film.draw({ rgba: new Uint8Array(4 * 64 * 48), width: 64, height: 48 })),
        resizeHalf: await refusal(() => film.resize(100.5, height)),
        resizeText: await refusal(() => film.resize(String(width), height)),
      };
      film.tick();
      film.draw(scene.texture);
      film.dispose();
      said.afterDispose = await refusal(() => film.draw(scene.texture));
      said.tickAfterDispose = await refusal(() => film.tick());
      return said;
    },

    // The same ticks and draws twice, the second time resized to the same
    // size halfway; then resized to another: the frames, and what the
    // texture of the first size is told.
    async resized({ rgb, width, height, other, settings, frames }) {
      const runs = [];
      for (const resizeHalfway of [false, true]) {
        const { gl } = screen(width, height);
        const scene = sceneOf(gl, bytesOf(rgb), width, height, false);
        const film = await NitrateFilm.load(gl, { width, height, settings });
        const shown = [];
        for (let frame = 0; frame < frames; ++frame) {
          film.tick();
          // Between a tick and its draw: the tick is kept.
          if (resizeHalfway && frame === frames >> 1) film.resize(width, height);
          film.draw(scene.texture);
          shown.push(readBack(gl, scene));
        }
        if (!resizeHalfway) {
          film.dispose();
          runs.push(shown);
          continue;
        }
        // Another size: a scene of it, and the film's frames of it.
        film.tick();
        film.resize(other.width, other.height);
        const smaller = sceneOf(gl, bytesOf(other.rgb), other.width, other.height, false);
        const refused = await refusal(() => film.draw(scene.texture));
        const after = [];
        for (let frame = 0; frame < 3; ++frame) {
          if (frame > 0) film.tick();
          film.draw(smaller.texture);
          after.push(readBack(gl, smaller));
          film.draw(smaller.texture);
          after.push(readBack(gl, smaller));
        }
        film.dispose();
        runs.push(shown, after, refused);
      }
      return runs;
    },

    // Frames, then the context lost: a tick and a draw while it is lost,
    // the context given back, the scene made again, and the next frames.
    async loseAndRestore({ rgb, width, height, settings, before, after }) {
      const { canvas, gl } = screen(width, height);
      let scene = sceneOf(gl, bytesOf(rgb), width, height, false);
      const film = await NitrateFilm.load(gl, { width, height, settings });
      const frame = () => { film.tick(); film.draw(scene.texture); return readBack(gl, scene); };
      const shown = [];
      for (let i = 0; i < before; ++i) shown.push(frame());
      const lose = gl.getExtension('WEBGL_lose_context');
      const lost = new Promise((done) => canvas.addEventListener('webglcontextlost', done, { once: true }));
      lose.loseContext();
      await lost;
      film.tick();
      film.draw(scene.texture);  // while lost: the film goes on, unpainted
      // The browser allows a restore once the lost event's dispatch is over.
      await new Promise((done) => setTimeout(done, 0));
      const restored = new Promise((done) => canvas.addEventListener('webglcontextrestored', done, { once: true }));
      lose.restoreContext();
      await restored;
      const stale = await refusal(() => film.draw(scene.texture));
      scene = sceneOf(gl, bytesOf(rgb), width, height, false);
      for (let i = 0; i < after; ++i) shown.push(frame());
      film.dispose();
      return { shown, stale };
    },

    // `draws` ticks and draws, the loop itself allocating nothing, with
    // `measure` around them.
    async manyDraws({ width, height, draws, warmUp }) {
      const { gl } = screen(width, height);
      const scene = sceneOf(gl, new Uint8Array(3 * width * height).fill(100), width, height, true);
      const film = await NitrateFilm.load(gl, { width, height, settings: { look: 'ancient' }, bottomUp: true });
      const { texture } = scene;
      for (let i = 0; i < warmUp; ++i) { film.tick(); film.draw(texture); }
      window.drawMany = () => {
        for (let i = 0; i < draws; ++i) {
          if ((i & 1) === 0) film.tick();
          film.draw(texture);
        }
      };
      window.doneDrawing = () => {
        const painted = readBack(gl, scene);
        film.dispose();
        return painted !== base64(new Uint8Array(3 * width * height).fill(100));
      };
    },

    // The medians of `draws` draws at width x height, each a tick and a draw
    // read back by one pixel (which waits for the drawing); and of draws
    // with the context lost, where a draw only plans the frame: what the
    // film adds to the GPU's painting.
    async timed({ width, height, settings, draws }) {
      const { gl } = screen(width, height);
      const scene = sceneOf(gl, new Uint8Array(3 * width * height).fill(128), width, height, true);
      const film = await NitrateFilm.load(gl, { width, height, settings, bottomUp: true });
      const median = (times) => times.sort((a, b) => a - b)[times.length >> 1];
      const drawMs = [], planMs = [], corner = new Uint8Array(4);
      for (let i = 0; i < draws; ++i) {
        film.tick();
        const start = performance.now();
        film.draw(scene.texture);
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, corner);
        drawMs.push(performance.now() - start);
      }
      // Planned alone a frame takes less than the browser's clock shows:
      // the medians of runs of 20.
      gl.getExtension('WEBGL_lose_context').loseContext();
      for (let i = 0; i < draws; ++i) {
        const start = performance.now();
        for (let j = 0; j < 20; ++j) {
          film.tick();
          film.draw(scene.texture);
        }
        planMs.push((performance.now() - start) / 20);
      }
      film.dispose();
      return { drawMs: median(drawMs), planMs: median(planMs) };
    },
  };
}
