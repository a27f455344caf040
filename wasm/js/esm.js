// The ES module's own parts: where the package's module lies, and the
// Worker helper.

async function readPackageWasm() {
  const url = new URL('./quibrel.wasm', import.meta.url);
  if (url.protocol !== 'file:') return fetch(url);
  const fs = await import(/* webpackIgnore: true */ 'node:fs/promises');
  return fs.readFile(url);
}

/**
 * Runs effects in a module Worker, so that a page never blocks. Each apply()
 * returns a promise of the new picture; `onprogress(done, total)` hears of
 * every finished call of a chain. The chain's bytes are those of apply().
 * @param {{url?: URL | string, onprogress?: (done: number, total: number) => void}} [options]
 */
function createWorker(options = {}) {
  const worker = new Worker(options.url ?? new URL('./worker.mjs', import.meta.url), { type: 'module' });
  const pending = new Map();
  let next = 0;
  worker.onmessage = ({ data }) => {
    const job = pending.get(data.id);
    if (!job) return;
    if (data.progress) return options.onprogress?.(...data.progress);
    pending.delete(data.id);
    if (data.error) {
      const Kind = { ArgumentError, PictureError, EffectError }[data.error.name] ?? QuibrelError;
      job.reject(new Kind(data.error.reason));
    } else {
      const { data: pixels, width, height } = data.result;
      job.resolve(newPicture(pixels, width, height));
    }
  };
  return {
    /** @returns {Promise<ImageData>} */
    apply(img, ...calls) {
      const id = next++;
      const picture = { data: img.data, width: img.width, height: img.height };
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        worker.postMessage({ id, img: picture, calls });
      });
    },
    terminate() {
      worker.terminate();
      for (const job of pending.values()) job.reject(new QuibrelError('the worker was stopped'));
      pending.clear();
    },
  };
}
