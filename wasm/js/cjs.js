// The CommonJS build's own part: where the package's module lies.

async function readPackageWasm() {
  return require('node:fs').promises.readFile(require('node:path').join(__dirname, 'quibrel.wasm'));
}
