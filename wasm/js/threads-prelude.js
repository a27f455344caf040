// Put before emscripten's glue for the threaded module, at the top of its ES
// module. Under Node the glue reaches for CommonJS names (require,
// __dirname) and sets the Worker it uses on `global`; here they are this
// module's own, so the caller's globals stay as they were.
const inNode = typeof process === 'object' && typeof process.versions?.node === 'string';
const require = inNode ? (await import('node:module')).createRequire(import.meta.url) : undefined;
const __dirname = inNode ? require('node:path').dirname(require('node:url').fileURLToPath(import.meta.url)) : undefined;
const global = inNode ? { performance: globalThis.performance } : undefined;
const Worker = inNode ? require('node:worker_threads').Worker : globalThis.Worker;
