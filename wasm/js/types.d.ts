// Generated from the library's effect declaration by wasm/js/generate.mjs.

/** RGBA pixels, row by row from the top-left: ImageData or a plain object. */
export interface Picture {
  data: Uint8ClampedArray | Uint8Array | ArrayLike<number>;
  width: number;
  height: number;
}
/**
 * A picture kept in the module's memory by keep(): it goes wherever a picture
 * goes, without being copied in again, until release().
 */
export interface KeptPicture {
  readonly width: number;
  readonly height: number;
  /** Frees the picture's memory; the picture cannot be used afterwards. */
  release(): void;
}
/** A picture kept in a createWorker() Worker by its keep(); the same for that worker's apply(). */
export interface WorkerPicture {
  readonly width: number;
  readonly height: number;
  /** Frees the picture in the worker; it cannot be used afterwards. */
  release(): void;
}
/** "#RRGGBB", "#RGB", "rgb(r,g,b)", a CSS colour name, or [r, g, b]. */
export type Colour = string | [number, number, number];
/** Nine weights, row by row from the top-left. */
export type Kernel = [number, number, number, number, number, number, number, number, number];
/** One call of apply(): text as the quibrel tool takes it ("contrast:40"), or [effect, options]. */
export type Call = string | [string, Record<string, unknown>?];
/**
 * What a last object of apply()'s calls may give: the generator's start, and
 * a picture whose pixels the result replaces when it has the result's size
 * (that picture is then the result: a picture of one size made again and
 * again takes no new memory).
 */
export interface ApplyOptions {
  seed?: number;
  into?: Picture;
}

export interface ParamDescription {
  name: string;
  identifier: string;
  option: string;
  kind: 'integer' | 'byte' | 'switch' | 'colour' | 'shape' | 'frame_type' | 'direction' | 'bitmap' | 'kernel';
  min: number;
  max: number;
  default: number | boolean | string | number[] | null;
  defaultText: string;
  value_names: readonly string[];
  sample_path: string;
}
export interface EffectDescription {
  name: string;
  identifier: string;
  description: string;
  example: string;
  moves: 'none' | 'flip_rows' | 'flip_columns';
  params: readonly ParamDescription[];
}

export class QuibrelError extends Error {
  /** The library's own words. */
  reason: string;
}
export class ArgumentError extends QuibrelError {}
export class PictureError extends QuibrelError {}
export class EffectError extends QuibrelError {}

/**
 * Loads the WebAssembly module once; every other function needs it. `wasm`: where the single-thread module
 * comes from. `threads`: how many threads to run effects on (true: one a processor, up to 8), with the
 * threaded module; by default true in a cross-origin isolated page, false elsewhere (Node too).
 */
export function load(options?: {
  wasm?: BufferSource | WebAssembly.Module | Response | URL | string;
  threads?: boolean | number;
}): Promise<void>;
/** How many threads the loaded module runs effects on: 1 for the single-thread module. */
export function threads(): number;
/**
 * Applies the calls in order with one pseudo-random generator across the
 * chain, starting at `seed` (0 unless a last {seed} is given). Returns a new
 * picture, or the last object's `into`.
 */
export function apply(img: Picture | KeptPicture, ...calls: Array<Call | ApplyOptions>): ImageData;
/** apply(), a call at a time, calling onstep(done, total) after each. */
export function applySteps(
  img: Picture | KeptPicture, calls: Array<Call | ApplyOptions>, onstep?: (done: number, total: number) => void): ImageData;
/**
 * Keeps a copy of the picture in the module's memory, for a picture that many
 * calls start from: apply(kept, …) then copies nothing in. release() frees it.
 */
export function keep(img: Picture | KeptPicture): KeptPicture;
/** Every effect as declared, in the library's order. */
export function effects(): readonly EffectDescription[];
/**
 * Runs effects in a module Worker (ES module, browsers). apply() sends a copy
 * of the picture (the caller's stays usable); keep() sends one once, for
 * many apply() calls, as their picture or as a picture option. An `into`
 * picture is handed to the worker: its data is detached until it comes back
 * as the result.
 */
export function createWorker(options?: {
  url?: URL | string;
  onprogress?: (done: number, total: number) => void;
}): {
  apply(img: Picture | WorkerPicture, ...calls: Array<Call | ApplyOptions>): Promise<ImageData>;
  keep(img: Picture | WorkerPicture): Promise<WorkerPicture>;
  terminate(): void;
  /** How many threads the Worker ran the last chain on (0 before the first). */
  readonly threads: number;
};
