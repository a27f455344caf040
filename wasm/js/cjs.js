// The CommonJS build's own part: where the package's modules lie.

async function readPackageWasm(name = 'quibrel.wasm') {
  return require('node:fs').promises.readFile(require('node:path').join(__dirname, name));
}

// The threaded module's glue (an ES module) and the module's bytes.
async function threadedModule() {
  const glue = require('node:url').pathToFileURL(require('node:path').join(__dirname, 'threads/quibrel-threads.mjs'));
  return { factory: (await import(glue.href)).default, wasmBinary: await readPackageWasm('threads/quibrel-threads.wasm') };
}
