// A game's use of the package as TypeScript checks it against the
// package's declarations; each line marked @ts-expect-error must be one
// they refuse.
import { NitrateFilm, type Film, type FilmSettings } from 'nitrate-webgl';

async function start(canvas: HTMLCanvasElement, scene: WebGLTexture): Promise<Film> {
  const gl = canvas.getContext('webgl2');
  if (!gl) throw new Error('no WebGL2');
  const settings: FilmSettings = { look: 'old', seed: 7, everyDraw: false, 'every-draw': true, scale: 'auto', vignette: 0.4 };
  const film = await NitrateFilm.load(gl, { width: canvas.width, height: canvas.height, settings, bottomUp: true });
  film.tick();
  film.tick(3);
  film.draw(scene);
  film.draw({ texture: scene, width: canvas.width, height: canvas.height, integer: false });
  film.draw({ rgba: new Uint8Array(4 * canvas.width * canvas.height), width: canvas.width, height: canvas.height });
  film.change({ weave: 4, tone: 'sepia', set: 's,3,2,1,100,150,5' });
  film.restart();
  film.restart({ look: 'ancient' });
  film.resize(640, 360);
  const command: string = film.setCommand;
  const version: string = NitrateFilm.version;
  console.log(command, version, film.width, film.height);

  // @ts-expect-error: a look that is none of the named ones
  film.change({ look: 'sepia' });
  // @ts-expect-error: a setting the film has not
  film.change({ weve: 3 });
  // @ts-expect-error: a width as a text
  await NitrateFilm.load(gl, { width: '200', height: 100 });
  // @ts-expect-error: a size is needed
  await NitrateFilm.load(gl, { settings });
  // @ts-expect-error: a flag is true or false
  film.change({ everyDraw: 'yes' });
  // @ts-expect-error: a draw takes a texture or a source
  film.draw(null);
  // @ts-expect-error: and one of them
  film.draw();
  // @ts-expect-error: a WebGL1 context is not one the film takes
  await NitrateFilm.load(canvas.getContext('webgl') as WebGLRenderingContext, { width: 8, height: 8 });
  return film;
}

export { start };
