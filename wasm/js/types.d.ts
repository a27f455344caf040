// Generated from the library's effect declaration by wasm/js/generate.mjs.

/** RGBA pixels, row by row from the top-left: ImageData or a plain object. */
export interface Picture {
  data: Uint8ClampedArray | Uint8Array | ArrayLike<number>;
  width: number;
  height: number;
}
/** "#RRGGBB", "#RGB", "rgb(r,g,b)", a CSS colour name, or [r, g, b]. */
export type Colour = string | [number, number, number];
/** Nine weights, row by row from the top-left. */
export type Kernel = [number, number, number, number, number, number, number, number, number];
/** One call of apply(): text as the quibrel tool takes it ("contrast:40"), or [effect, options]. */
export type Call = string | [string, Record<string, unknown>?];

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

/** Loads the WebAssembly module once; every other function needs it. */
export function load(options?: { wasm?: BufferSource | WebAssembly.Module | Response | URL | string }): Promise<void>;
/**
 * Applies the calls in order with one pseudo-random generator across the
 * chain, starting at `seed` (0 unless a last {seed} is given). Returns a new picture.
 */
export function apply(img: Picture, ...calls: Array<Call | { seed?: number }>): ImageData;
/** apply(), a call at a time, calling onstep(done, total) after each. */
export function applySteps(
  img: Picture, calls: Array<Call | { seed?: number }>, onstep?: (done: number, total: number) => void): ImageData;
/** Every effect as declared, in the library's order. */
export function effects(): readonly EffectDescription[];
/** Runs effects in a module Worker (ES module, browsers). */
export function createWorker(options?: {
  url?: URL | string;
  onprogress?: (done: number, total: number) => void;
}): { apply(img: Picture, ...calls: Array<Call | { seed?: number }>): Promise<ImageData>; terminate(): void };
