// nitrate-webgl VERSION: old, worn motion-picture film for WebGL2 games.
// The same declarations serve `import { NitrateFilm } from 'nitrate-webgl'`
// and `require('nitrate-webgl')`; a script tag puts both names on the page.

/** The settings of a film, by the names of the effect's setting table; a look gives what is not given. */
export interface FilmSettings {
  // THE SETTINGS
}

/** A speck sheet of the game's own: RGBA bytes, `cells` cells side by side. */
export interface SpeckSheet {
  rgba: Uint8Array | Uint8ClampedArray;
  width: number;
  height: number;
  cells: number;
}

export interface FilmOptions {
  /** The frames' width and height in whole pixels. */
  width: number;
  height: number;
  settings?: FilmSettings;
  /** The source's first row is the picture's bottom row, as in a texture the game drew with GL, and so is the framebuffer's. */
  bottomUp?: boolean;
  sheet?: SpeckSheet | null;
}

/** A source the painter paints from: RGBA bytes, or an RGBA8 texture (RGBA8UI where `integer` is true). */
export type PaintSource =
  | { rgba: Uint8Array | Uint8ClampedArray; width: number; height: number }
  | { texture: WebGLTexture; width: number; height: number; integer?: boolean };

export interface Film {
  /** The frames' size. */
  readonly width: number;
  readonly height: number;
  /** The set command the effect runs with now, its weave scaled. */
  readonly setCommand: string;
  /** The game's timer: the next draw is a new frame (ticks between two draws count as one). */
  tick(count?: number): void;
  /** The effect on the game's frame into the bound framebuffer; a texture of another size than the film's is refused. */
  draw(source: WebGLTexture | PaintSource): void;
  /** New settings, as the game's script sends a set command; a refused one throws and changes nothing. */
  change(settings: FilmSettings): void;
  /** Afresh, as at the game's start-up: with these settings, or the film's own. */
  restart(settings?: FilmSettings): void;
  /** Frames of another size from now on; the settings and the film's clock go on. */
  resize(width: number, height: number): void;
  /** Frees what the film holds on the GPU; the film draws no more. */
  dispose(): void;
}

/** Where the words of a frame's plan lie, as the effect's engine describes it. */
export interface PlanLayout {
  layout: number;
  words: Record<string, number>;
  mostSpecks: number;
  mostScratches: number;
}

export interface Painter {
  setSheet(sheet: { rgba: Uint8Array | Uint8ClampedArray; width: number; height: number }): void;
  checkSize(width: number, height: number): void;
  paint(frame: { source: PaintSource; plan: Int32Array; bottomUp?: boolean }): void;
  textureSize(texture: WebGLTexture, integer?: boolean): { width: number; height: number } | null;
  dispose(): void;
}

export declare const NitratePainter: {
  create(gl: WebGL2RenderingContext, layout: PlanLayout): Painter;
};

export declare const NitrateFilm: {
  /** Starts a film for frames of `width` x `height` on a WebGL2 context; rejects a refused setting, size or sheet with the reason. */
  load(gl: WebGL2RenderingContext, options: FilmOptions): Promise<Film>;
  readonly Painter: typeof NitratePainter;
  readonly version: string;
};
