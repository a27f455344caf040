// The ES module's own parts: where the package's module lies, and the
// Worker helper.

async function readPackageWasm(name = 'quibrel.wasm') {
  const url = new URL(`./${name}`, import.meta.url);
  if (url.protocol !== 'file:') return fetch(url);
  const fs = await import(/* webpackIgnore: true */ 'node:fs/promises');
  return fs.readFile(url);
}

// The threaded module's glue and, where the package lies in files (Node),
// the module's bytes, which the glue would fetch(): Node fetches no file.
async function threadedModule() {
  const glue = new URL('./threads/quibrel-threads.mjs', import.meta.url);
  const wasmBinary = glue.protocol === 'file:' ? await readPackageWasm('threads/quibrel-threads.wasm') : undefined;
  return { factory: (await import(/* webpackIgnore: true */ glue.href)).default, wasmBinary };
}

/**
 * A picture kept in a createWorker() Worker by its keep(): it goes wherever
 * a picture goes in that worker's apply(), without being sent again, until
 * release().
 */
class WorkerPicture {
  #release;

  constructor(width, height, release) {
    this.width = width;
    this.height = height;
    this.#release = release;
    Object.freeze(this);
  }

  /** Frees the picture in the worker; it cannot be used afterwards. */
  release() {
    this.#release();
  }
}

/**
 * Runs effects in a module Worker, so that a page never blocks. Each apply()
 * returns a promise of the new picture; `onprogress(done, total)` hears of
 * every finished call of a chain. The chain's bytes are those of apply().
 * A picture given to apply() is copied and the copy transferred, so the
 * caller's stays as it was; keep() sends a picture once, for a picture that
 * many chains start from (the playground's opened picture). A last
 * {seed, into} object's `into` picture is handed to the worker (its data is
 * detached) and comes back as the result when it has the result's size.
 * @param {{url?: URL | string, onprogress?: (done: number, total: number) => void}} [options]
 */
function createWorker(options = {}) {
  const worker = new Worker(options.url ?? new URL('./worker.mjs', import.meta.url), { type: 'module' });
  const pending = new Map();
  const keptNumbers = new WeakMap();
  let next = 0, stopped = false, threadCount = 0;
  worker.onmessage = ({ data }) => {
    const job = pending.get(data.id);
    if (!job) return;
    if (data.progress) return options.onprogress?.(...data.progress);
    pending.delete(data.id);
    if (data.error) {
      const Kind = { ArgumentError, PictureError, EffectError }[data.error.name] ?? QuibrelError;
      job.reject(new Kind(data.error.reason));
    } else {
      job.resolve(data);
    }
  };

  // The promise of the worker's answer to the message that build(id,
  // transfer) makes, as answer(data, id) makes it.
  function ask(build, answer) {
    return new Promise((resolve, reject) => {
      if (stopped) throw new QuibrelError('the worker was stopped');
      const id = next++, transfer = [];
      const message = build(id, transfer);
      worker.postMessage(message, transfer);
      pending.set(id, { resolve: (data) => resolve(answer(data, id)), reject });
    });
  }

  // A picture as the worker takes it: a kept one by its number, one of
  // bytes as a copy of them, transferred (cloning a large picture costs many
  // times its copy); any other value as it is.
  function sent(value, transfer) {
    if (value instanceof WorkerPicture) {
      if (!keptNumbers.has(value)) throw new ArgumentError('the picture was released, or another worker keeps it');
      return { keptPicture: keptNumbers.get(value) };
    }
    if (!(value?.data instanceof Uint8ClampedArray || value?.data instanceof Uint8Array)) return value;
    const data = value.data.slice();
    transfer.push(data.buffer);
    return { data, width: value.width, height: value.height };
  }

  // A call as the worker takes it; a last {seed, into} object with the
  // pixels of `into` handed over as they are.
  function sentCall(call, transfer) {
    if (Array.isArray(call) && call[1] && typeof call[1] === 'object')
      return [call[0], Object.fromEntries(Object.entries(call[1]).map(([key, value]) => [key, sent(value, transfer)]))];
    if (ArrayBuffer.isView(call?.into?.data)) {
      transfer.push(call.into.data.buffer);
      return { ...call, into: { data: call.into.data, width: call.into.width, height: call.into.height } };
    }
    return call;
  }

  return {
    /** How many threads the Worker ran the last chain on (0 before the first). */
    get threads() {
      return threadCount;
    },
    /**
     * @param {Picture | WorkerPicture} img
     * @returns {Promise<ImageData>}
     */
    apply(img, ...calls) {
      return ask((id, transfer) => ({ id, img: sent(img, transfer), calls: calls.map((c) => sentCall(c, transfer)) }),
        ({ result: { data, width, height }, threads }) => {
          threadCount = threads;
          return newPicture(data, width, height);
        });
    },
    /**
     * Sends the picture to the worker once and keeps it there.
     * @param {Picture | WorkerPicture} img
     * @returns {Promise<WorkerPicture>}
     */
    keep(img) {
      return ask((id, transfer) => ({ id, keep: sent(img, transfer) }), ({ kept: { width, height } }, id) => {
        const picture = new WorkerPicture(width, height, () => {
          if (!keptNumbers.delete(picture) || stopped) return;
          worker.postMessage({ release: id });
        });
        keptNumbers.set(picture, id);
        return picture;
      });
    },
    terminate() {
      stopped = true;
      worker.terminate();
      for (const job of pending.values()) job.reject(new QuibrelError('the worker was stopped'));
      pending.clear();
    },
  };
}
