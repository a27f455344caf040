// Makes the npm package from the built module: reads the effect declaration
// the module carries, and writes one typed, documented function per effect
// into the ES module, its CommonJS twin and the TypeScript declarations.
//   node wasm/js/generate.mjs BUILT_WASM PACKAGE_DIR VERSION
import { copyFileSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [wasmPath, outDir, version] = process.argv.slice(2);
if (!version) throw new Error('usage: generate.mjs BUILT_WASM PACKAGE_DIR VERSION');
const here = dirname(fileURLToPath(import.meta.url));
const source = (name) => readFileSync(join(here, name), 'utf8');

async function declarationOf(bytes) {
  // Reading the declaration calls none of the module's imports.
  const none = new Proxy({}, { get: () => () => {} });
  const { instance } = await WebAssembly.instantiate(bytes, { wasi_snapshot_preview1: none, env: none });
  instance.exports._initialize?.();
  const memory = new Uint8Array(instance.exports.memory.buffer);
  const at = instance.exports.qb_declaration();
  return JSON.parse(new TextDecoder().decode(memory.subarray(at, memory.indexOf(0, at))));
}

const camelOf = (identifier) => identifier.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());
const hex2 = (v) => v.toString(16).padStart(2, '0').toUpperCase();
// A TColor holds red in its low byte.
const colourText = (c) => `#${hex2(c & 0xff)}${hex2((c >> 8) & 0xff)}${hex2((c >> 16) & 0xff)}`;

// The default as a JavaScript value, and as the tool's text.
function defaults(p) {
  switch (p.kind) {
    case 'switch': return [p.default !== 0, p.default ? 'true' : 'false'];
    case 'colour': return [colourText(p.default), colourText(p.default)];
    case 'shape': case 'frame_type': case 'direction': return [p.value_names[p.default], p.value_names[p.default]];
    case 'kernel': return [p.default, p.default.join(',')];
    case 'bitmap': return [null, ''];
    default: return [p.default, String(p.default)];
  }
}

function jsParam(p) {
  const [value, text] = defaults(p);
  return { ...p, option: camelOf(p.identifier), default: value, defaultText: text };
}

const typeOf = {
  integer: 'number', byte: 'number', switch: 'boolean', colour: 'Colour', kernel: 'Kernel', bitmap: 'Picture | KeptPicture',
};
const paramType = (p) => typeOf[p.kind] ?? `${p.value_names.map((n) => JSON.stringify(n)).join(' | ')} | number`;

function paramDoc(p) {
  const range = p.kind === 'integer' || p.kind === 'byte' ? `; ${p.min} to ${p.max}` : '';
  const outside = p.out_of_range ? ` (${p.out_of_range})` : '';
  const dflt = p.kind === 'bitmap' ? '; required' : `; default ${JSON.stringify(p.default)}`;
  return `${p.description}${range}${outside}${dflt}`;
}

function effectDoc(e, indent = '') {
  const lines = [`${e.description[0].toUpperCase()}${e.description.slice(1)} (${e.name}).`];
  for (const p of e.params) lines.push(`@param {${paramType(p)}} ${p.kind === 'bitmap' ? '' : '['}options.${p.option}${p.kind === 'bitmap' ? '' : ']'} ${paramDoc(p)}`);
  lines.push('Returns a new picture; img is unchanged.');
  return `${indent}/**\n${lines.map((l) => `${indent} * ${l}`).join('\n')}\n${indent} */`;
}

function optionsType(e) {
  const fields = e.params.map((p) => `${p.option}${p.kind === 'bitmap' ? '' : '?'}: ${paramType(p)}`);
  return `{ ${[...fields, 'seed?: number'].join('; ')} }`;
}

const needsOptions = (e) => e.params.some((p) => p.kind === 'bitmap');

function functionsJs(declaration) {
  return declaration
    .map((e) => {
      const fn = camelOf(e.identifier);
      const jsdoc = effectDoc(e).replace(' * Returns', ` * @param {Picture | KeptPicture} img\n * @param {${optionsType(e)}} ${needsOptions(e) ? 'options' : '[options]'}\n * @returns {ImageData}\n * Returns`);
      return `${jsdoc}\nfunction ${fn}(img, options) {\n  return applyEffect(${JSON.stringify(e.name)}, img, options);\n}`;
    })
    .join('\n\n');
}

function typesDts(declaration) {
  const functions = declaration.map(
    (e) => `${effectDoc(e)}\nexport function ${camelOf(e.identifier)}(img: Picture | KeptPicture, options${needsOptions(e) ? '' : '?'}: ${optionsType(e)}): ImageData;`,
  );
  return `${source('types.d.ts')}\n${functions.join('\n\n')}\n`;
}

const names = (declaration) => declaration.map((e) => camelOf(e.identifier));
const common = ['load', 'apply', 'applySteps', 'keep', 'effects', 'threads', 'QuibrelError', 'ArgumentError', 'PictureError',
  'EffectError'];

const bytes = readFileSync(wasmPath);
const declaration = (await declarationOf(bytes)).map((e) => ({ ...e, params: e.params.map(jsParam) }));
const frozen = `const DECLARATION = deepFreeze(${JSON.stringify(declaration)});\n\nfunction deepFreeze(value) {\n  if (value && typeof value === 'object') Object.values(value).forEach(deepFreeze);\n  return Object.freeze(value);\n}`;
const body = `${source('core.js')}\n${source('threads.js')}\n${frozen}\n\n${functionsJs(declaration)}\n`;
const banner = '// Generated from the library\'s effect declaration by wasm/js/generate.mjs.\n';
mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, 'index.mjs'),
  `${banner}${source('esm.js')}\n${body}\nexport { ${[...common, 'createWorker', ...names(declaration)].join(', ')} };\n`);
writeFileSync(join(outDir, 'index.cjs'),
  `${banner}'use strict';\n${source('cjs.js')}\n${body}\nmodule.exports = { ${[...common, ...names(declaration)].join(', ')} };\n`);
writeFileSync(join(outDir, 'index.d.ts'), typesDts(declaration));
copyFileSync(join(here, 'worker.mjs'), join(outDir, 'worker.mjs'));
copyFileSync(wasmPath, join(outDir, 'quibrel.wasm'));
// The threaded module beside it: the glue is an ES module (.mjs); its pool
// Worker, a .js file, is CommonJS under Node.
const threadsIn = join(dirname(wasmPath), 'threads'), threadsOut = join(outDir, 'threads');
mkdirSync(threadsOut, { recursive: true });
for (const name of readdirSync(threadsIn)) copyFileSync(join(threadsIn, name), join(threadsOut, name));
writeFileSync(join(threadsOut, 'package.json'), `${JSON.stringify({ type: 'commonjs' })}\n`);
copyFileSync(join(here, 'README.md'), join(outDir, 'README.md'));
const manifest = JSON.parse(source('package.json'));
writeFileSync(join(outDir, 'package.json'), `${JSON.stringify({ ...manifest, version }, null, 2)}\n`);
