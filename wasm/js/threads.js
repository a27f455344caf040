// ---------------------------------------------------------------- threads

// The threaded module (threads/ in the package): emscripten's build on shared
// memory, whose glue makes its pool of Workers as it loads, so that no call
// waits on a Worker starting. Shared memory needs a cross-origin isolated
// page. Node has it too, but there the module is loaded only when asked: a
// call blocks its thread until the parts are done either way.

const MOST_THREADS = 8;

// How many threads load() is to run effects on: options.threads (true: one a
// processor, at most MOST_THREADS), or by default that many in a
// cross-origin isolated page and 1 elsewhere, or where `wasm` names a module.
async function threadsWanted(options) {
  const wanted = options.threads ?? (options.wasm === undefined && globalThis.crossOriginIsolated === true);
  if (wanted === false) return 1;
  if (wanted === true) return Math.min(await processorCount(), MOST_THREADS);
  if (!Number.isInteger(wanted) || wanted < 1)
    throw new ArgumentError(`threads must be true, false or a whole number from 1, not ${String(wanted)}`);
  if (wanted > 1 && options.wasm !== undefined) throw new ArgumentError('wasm names a single-thread module: leave threads out');
  return wanted;
}

async function processorCount() {
  return globalThis.navigator?.hardwareConcurrency ?? (await import(/* webpackIgnore: true */ 'node:os')).cpus().length;
}

// The threaded module, loaded with a pool of threads − 1 Workers (the calling
// thread is the other), shaped as an instance whose exports the calls use.
async function instantiateThreaded(threads) {
  if (typeof SharedArrayBuffer === 'undefined')
    throw new QuibrelError('threads need shared memory, which a page has only when it is cross-origin isolated');
  const { factory, wasmBinary } = await threadedModule();
  const module = await factory({ threadPool: threads - 1, wasmBinary });
  // An idle Worker must not keep Node running; a call waits for its parts.
  for (const worker of module.PThread.unusedWorkers) worker.unref?.();
  const exports = { memory: module.wasmMemory };
  for (const name of Object.keys(module)) if (name.startsWith('_qb_')) exports[name.slice(1)] = module[name];
  return { exports, threads };
}

/** How many threads the loaded module runs effects on: 1 for the single-thread module. */
function threads() {
  exports_();
  return instance.threads ?? 1;
}
