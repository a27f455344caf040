// Serves the playground on 127.0.0.1: web/ at the root, the npm package
// (built by scripts/make-npm.sh) at /quibrel/ and the stored pictures at
// /pictures/. Pages are cross-origin isolated, so SharedArrayBuffer works and
// the package runs its threaded module; with --not-isolated they are not,
// as on a server that sends no such headers.
//   node web/serve.mjs [--not-isolated] [PORT] [PACKAGE_DIR]   (default 8024, build-wasm/package)
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const isolated = !process.argv.includes('--not-isolated');
const [portArgument, packageDir] = process.argv.slice(2).filter((a) => a !== '--not-isolated');
const port = Number(portArgument ?? 8024);
const mounts = [
  ['/quibrel/', resolve(root, packageDir ?? 'build-wasm/package')],
  ['/pictures/', join(root, 'demo/pictures')],
  ['/', join(root, 'web')],
];
const types = {
  '.html': 'text/html; charset=utf-8', '.mjs': 'text/javascript', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.bmp': 'image/bmp', '.png': 'image/png', '.json': 'application/json',
};

// The file a URL path names, or null for none (nothing outside the mounts).
function fileOf(urlPath) {
  const path = normalize(decodeURIComponent(urlPath));
  const [prefix, folder] = mounts.find(([p]) => path.startsWith(p)) ?? [];
  if (!folder || path.includes('..')) return null;
  const file = join(folder, path.slice(prefix.length) || 'index.html');
  try {
    return statSync(file).isFile() ? file : null;
  } catch {
    return null;
  }
}

const server = createServer((request, response) => {
  const file = request.method === 'GET' ? fileOf(new URL(request.url, 'http://localhost').pathname) : null;
  if (!file) {
    response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    return;
  }
  response.writeHead(200, {
    'Content-Type': types[extname(file)] ?? 'application/octet-stream',
    'Cache-Control': 'no-cache',
    ...(isolated && { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' }),
  });
  createReadStream(file).pipe(response);
});
server.listen(port, '127.0.0.1', () => console.log(`http://127.0.0.1:${server.address().port}/`));
