// The package's core, shared by its ES module and its CommonJS build (the
// generator wraps it in each): loading the module, pictures in and out, the
// library's errors, and effect calls written from the declaration.
//
// Choices:
// - The WebAssembly module is standalone: it imports two functions, given
//   here, so that no emscripten glue (and no guess at the environment) is
//   needed; the same code runs in Node, browsers and workers.
// - A picture is anything with RGBA `data`, `width` and `height` (ImageData
//   or a plain object), or a picture kept in the module's memory (keep());
//   results are ImageData where the environment has it.
// - A result is copied once out of the module's memory, into a buffer of
//   its own that can be transferred; the steps of a chain stay inside.
// - Options are camelCase (`posterizeStep`), as JavaScript options are; the
//   declaration's snake_case identifiers are turned into them once.

/** The library refused a call or could not run it; `reason` is its own words. */
class QuibrelError extends Error {
  constructor(reason) {
    super(reason);
    this.name = new.target.name;
    this.reason = reason;
  }
}
/** An effect name or an argument the library does not accept. */
class ArgumentError extends QuibrelError {}
/** A picture argument that is missing or malformed. */
class PictureError extends QuibrelError {}
/** An effect failed while running (for instance, out of memory). */
class EffectError extends QuibrelError {}

const errorKinds = { argument: ArgumentError, picture: PictureError };

let instance = null;
let loading = null;

// The module imports only these: it reads no file, clock or environment.
const moduleImports = {
  wasi_snapshot_preview1: {
    proc_exit: (code) => {
      throw new EffectError(`the module stopped with status ${code}`);
    },
  },
  env: { emscripten_notify_memory_growth: () => {} },
};

async function instantiate(source) {
  const imports = moduleImports;
  if (source instanceof WebAssembly.Module) return WebAssembly.instantiate(source, imports);
  if (typeof Response !== 'undefined' && source instanceof Response) {
    if (WebAssembly.instantiateStreaming && source.headers.get('Content-Type') === 'application/wasm')
      return (await WebAssembly.instantiateStreaming(source, imports)).instance;
    source = await source.arrayBuffer();
  }
  return (await WebAssembly.instantiate(source, imports)).instance;
}

/**
 * Loads the WebAssembly module once; every other function needs it.
 * @param {{wasm?: BufferSource | WebAssembly.Module | Response | URL | string, threads?: boolean | number}} [options]
 *   `wasm`: where the single-thread module comes from; by default the
 *   package's quibrel.wasm. `threads`: how many threads to run effects on
 *   (true: one a processor, up to 8), with the package's threaded module; by
 *   default true in a cross-origin isolated page, false elsewhere (Node too).
 */
async function load(options = {}) {
  if (instance) return;
  loading ??= (async () => {
    const threads = await threadsWanted(options);
    if (threads > 1) return void (instance = await instantiateThreaded(threads));
    let source = options.wasm ?? (await readPackageWasm());
    if (typeof source === 'string' || source instanceof URL) source = await fetch(source);
    instance = await instantiate(source);
    instance.exports._initialize?.();
  })();
  try {
    await loading;
  } catch (error) {
    loading = null;
    throw error;
  }
}

function exports_() {
  if (!instance) throw new QuibrelError('call and await load() first');
  return instance.exports;
}

function readText(address) {
  const bytes = new Uint8Array(exports_().memory.buffer, address);
  return new TextDecoder().decode(bytes.slice(0, bytes.indexOf(0)));  // a copy: shared memory is not decoded
}

// Runs fn with `text` (UTF-8, zero-terminated) copied into the module's memory.
function withText(text, fn) {
  const bytes = new TextEncoder().encode(text + '\0');
  return withBytes(bytes, (address) => fn(address));
}

function withBytes(bytes, fn) {
  const address = copiedIn(bytes.length, () => bytes);
  try {
    return fn(address);
  } finally {
    exports_().qb_free(address);
  }
}

// The address of a copy, in the module's memory, of the `length` bytes that
// bytesOf() gives once the memory is there (it may have grown meanwhile),
// for the caller to free.
function copiedIn(length, bytesOf) {
  const x = exports_();
  const address = x.qb_alloc(length);
  if (address === 0) throw new EffectError('out of memory');
  new Uint8Array(x.memory.buffer, address, length).set(bytesOf());
  return address;
}

// The address of each kept picture's pixels; a released one has none.
const keptPixels = new WeakMap();

/**
 * A picture kept in the module's memory by keep(): it goes wherever a
 * picture goes, without being copied in again, until release().
 */
class KeptPicture {
  constructor(address, width, height) {
    keptPixels.set(this, address);
    this.width = width;
    this.height = height;
    Object.freeze(this);
  }

  /** Frees the picture's memory; the picture cannot be used afterwards. */
  release() {
    const address = keptPixels.get(this);
    if (address === undefined) return;
    keptPixels.delete(this);
    exports_().qb_free(address);
  }
}

/**
 * Keeps a copy of the picture in the module's memory, for a picture that
 * many calls start from: apply(kept, …) then copies nothing in.
 * @param {Picture | KeptPicture} img
 * @returns {KeptPicture}
 */
function keep(img) {
  const { width, height } = checkedPicture(img, 'img');
  return new KeptPicture(copiedIn(4 * width * height, () => pictureBytes(img)), width, height);
}

// Runs fn with the address of the picture's pixels in the module's memory:
// a kept picture's own, or a copy for the call.
function withPicture(img, fn) {
  const address = keptPixels.get(img);
  return address === undefined ? withBytes(pictureBytes(img), fn) : fn(address);
}

function check(ok) {
  if (ok) return;
  const x = exports_();
  const Kind = errorKinds[readText(x.qb_error_kind())] ?? EffectError;
  throw new Kind(readText(x.qb_error()));
}

function checkedPicture(img, what) {
  if (!img || typeof img !== 'object') throw new ArgumentError(`${what} must be a picture: ImageData or {data, width, height}`);
  if (img instanceof KeptPicture) {
    if (!keptPixels.has(img)) throw new ArgumentError(`${what} is a kept picture that was released`);
    return img;
  }
  const { data, width, height } = img;
  if (!Number.isInteger(width) || !Number.isInteger(height) || width < 0 || height < 0)
    throw new ArgumentError(`${what} must have a whole, non-negative width and height`);
  if (!data || typeof data.length !== 'number' || data.length !== 4 * width * height)
    throw new ArgumentError(`${what} must hold 4 × width × height bytes of RGBA data, not ${data?.length}`);
  return img;
}

function pictureBytes(img) {
  const address = keptPixels.get(img);
  if (address !== undefined) return new Uint8Array(exports_().memory.buffer, address, 4 * img.width * img.height);
  const { data } = img;
  return data instanceof Uint8Array || data instanceof Uint8ClampedArray
    ? new Uint8Array(data.buffer, data.byteOffset, data.length)
    : Uint8Array.from(data);
}

function newPicture(data, width, height) {
  if (typeof ImageData !== 'undefined' && width > 0 && height > 0) return new ImageData(data, width, height);
  return { data, width, height };
}

function checkedSeed(seed) {
  if (!Number.isInteger(seed) || seed < 0 || seed > 0xffffffff)
    throw new ArgumentError(`seed must be from 0 to 4294967295, not ${seed}`);
  return seed;
}

const camelOf = (identifier) => identifier.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());

// ---------------------------------------------------------------- calls

// An argument written as the tool takes it. Pictures are handed over under
// a name of their own, which is what the call's text gives.
function argumentText(param, value, pictures) {
  const refuse = (wanted) => {
    throw new ArgumentError(`${param.name} must be ${wanted}, not ${String(value)}`);
  };
  switch (param.kind) {
    case 'integer':
      if (!Number.isInteger(value) || value < -2147483648 || value > 2147483647)
        refuse('a whole number from -2147483648 to 2147483647');
      return String(value);
    case 'byte':
      if (!Number.isInteger(value) || value < 0 || value > 255) refuse('a whole number from 0 to 255');
      return String(value);
    case 'switch':
      if (typeof value !== 'boolean') refuse('true or false');
      return String(value);
    case 'colour':
      if (Array.isArray(value) && value.length === 3 && value.every((c) => Number.isInteger(c) && c >= 0 && c <= 255))
        return '#' + value.map((c) => c.toString(16).padStart(2, '0')).join('');
      if (typeof value !== 'string' || /[\n,]/.test(value.replace(/\([^)]*\)/g, ''))) refuse('a colour: "#RRGGBB", a CSS name or [r, g, b]');
      return value;
    case 'shape':
    case 'frame_type':
    case 'direction':
      if (Number.isInteger(value) && value >= 0 && value <= 255) return String(value);
      if (typeof value !== 'string' || !/^[A-Za-z0-9_ -]+$/.test(value))
        refuse(`one of ${param.value_names.join(', ')}, or a number from 0 to 255`);
      return value;
    case 'kernel':
      if (!Array.isArray(value) || value.length !== 9 || !value.every((w) => Number.isInteger(w) && w >= -2147483648 && w <= 2147483647))
        refuse('nine whole numbers');
      return value.join(',');
    case 'bitmap': {
      const name = `picture ${pictures.length + 1}`;
      pictures.push([name, checkedPicture(value, param.name)]);
      return name;
    }
  }
  throw new ArgumentError(`${param.name} has a kind this package does not know: ${param.kind}`);
}

function findEffect(name) {
  const folded = String(name).toLowerCase().replace(/_/g, '');
  const effect = DECLARATION.find((e) => e.name.toLowerCase() === folded);
  if (!effect) throw new ArgumentError(`unknown effect '${name}'`);
  return effect;
}

// The text of a call of `effect` with `options` (camelCase keys; a missing
// one takes its default).
function callText(effect, options, pictures) {
  const known = new Set(effect.params.map((p) => camelOf(p.identifier)));
  for (const key of Object.keys(options)) {
    if (key !== 'seed' && !known.has(key))
      throw new ArgumentError(`${effect.identifier} has no option '${key}'; it takes ${[...known].join(', ') || 'none'}`);
  }
  const args = effect.params.map((p) => {
    const value = options[camelOf(p.identifier)];
    if (value === undefined) {
      if (p.kind === 'bitmap') throw new ArgumentError(`${effect.identifier} needs the picture ${camelOf(p.identifier)}`);
      return p.defaultText;
    }
    return argumentText(p, value, pictures);
  });
  return args.length ? `${effect.name}:${args.join(',')}` : effect.name;
}

// One item of apply(): "contrast:40" as the tool takes it, or
// [effect identifier or name, options].
function itemText(item, pictures) {
  if (typeof item === 'string') {
    if (item.includes('\n')) throw new ArgumentError('an effect call is one line');
    return item;
  }
  if (Array.isArray(item) && item.length >= 1 && item.length <= 2)
    return callText(findEffect(item[0]), item[1] ?? {}, pictures);
  throw new ArgumentError('an effect call is text such as "contrast:40" or [name, options]');
}

/**
 * Applies effect calls in order, with one pseudo-random generator across the
 * chain starting at `seed` (0 unless given in a last {seed} object), as the
 * quibrel tool and the Python module do. Returns a new picture, or the
 * last object's `into` picture with its pixels replaced by the result's when
 * it has the result's size (a picture of the same size made again and
 * again then takes no new memory).
 * @param {Picture | KeptPicture} img
 * @param {...(string | [string, object] | {seed?: number, into?: Picture})} calls
 * @returns {ImageData | {data: Uint8ClampedArray, width: number, height: number}}
 */
function apply(img, ...calls) {
  const { items, seed, into } = splitSeed(calls);
  const pictures = [];
  const text = items.map((c) => itemText(c, pictures)).join('\n');
  return run(checkedPicture(img, 'img'), text, pictures, seed, copiedOut(into)).picture;
}

// The calls, the seed a last {seed, into} object gives (0 without one) and
// the picture the result may go into (null without one).
function splitSeed(calls) {
  const last = calls.at(-1);
  if (last && typeof last === 'object' && !Array.isArray(last))
    return { items: calls.slice(0, -1), seed: checkedSeed(last.seed ?? 0), into: last.into ? checkedInto(last.into) : null };
  return { items: calls, seed: 0, into: null };
}

function checkedInto(into) {
  checkedPicture(into, 'into');
  if (!(into.data instanceof Uint8ClampedArray || into.data instanceof Uint8Array))
    throw new ArgumentError('into must hold its pixels in a Uint8ClampedArray or a Uint8Array');
  return into;
}

// apply() a call at a time, the generator carried from each call to the
// next, so the bytes are apply()'s; onstep(done, total) after each call.
// The pictures between the calls stay in the module's memory.
function applySteps(img, calls, onstep) {
  const { items, seed, into } = splitSeed(calls);
  let step = { picture: checkedPicture(img, 'img'), seed };
  if (items.length === 0) return run(step.picture, '', [], seed, copiedOut(into)).picture;
  let between = null;
  try {
    items.forEach((item, i) => {
      const pictures = [];
      const last = i === items.length - 1;
      step = run(step.picture, itemText(item, pictures), pictures, step.seed, last ? copiedOut(into) : keptResult);
      between?.release();
      between = last ? null : step.picture;
      onstep?.(i + 1, items.length);
    });
  } finally {
    between?.release();
  }
  return step.picture;
}

// The result as a picture of its own: one copy out of the module's memory
// (never a view of it, which the next call may move or reuse), into `into`
// when it has the result's size, else into new memory.
const copiedOut = (into) => (x, width, height) => {
  const fits = into?.width === width && into?.height === height;
  const data = fits ? into.data : new Uint8ClampedArray(4 * width * height);
  const View = data instanceof Uint8Array ? Uint8Array : Uint8ClampedArray;
  data.set(new View(x.memory.buffer, x.qb_result_pixels(), data.length));
  return fits ? into : newPicture(data, width, height);
};

// The result as a kept picture, for a next call to start from.
function keptResult(x, width, height) {
  const length = 4 * width * height;
  return new KeptPicture(copiedIn(length, () => new Uint8Array(x.memory.buffer, x.qb_result_pixels(), length)), width, height);
}

// The new picture, as resultOf(exports, width, height) gives it, and the
// generator after the calls.
function run(img, text, pictures, seed, resultOf = copiedOut(null)) {
  const x = exports_();
  try {
    for (const [name, picture] of pictures)
      withText(name, (nameAt) =>
        withPicture(picture, (at) => check(x.qb_set_picture(nameAt, at, picture.width, picture.height))));
    withText(text, (textAt) => withPicture(img, (at) => check(x.qb_apply(at, img.width, img.height, textAt, seed))));
    return { picture: resultOf(x, x.qb_result_width(), x.qb_result_height()), seed: x.qb_result_seed() >>> 0 };
  } finally {
    x.qb_release_result();
    x.qb_forget_pictures();
  }
}

// Applies one effect: the generated functions call this.
function applyEffect(name, img, options = {}) {
  if (!options || typeof options !== 'object') throw new ArgumentError('options must be an object');
  const pictures = [];
  const text = callText(findEffect(name), options, pictures);
  return run(checkedPicture(img, 'img'), text, pictures, checkedSeed(options.seed ?? 0)).picture;
}

/**
 * Every effect with its parameters (names, kinds, ranges, defaults and
 * value names), in the library's order: enough to build a user interface.
 */
function effects() {
  return DECLARATION;
}
