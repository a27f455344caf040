// The playground served from the npm package and opened in Debian's
// chromium through puppeteer-core (no browser download), for the browser
// test and the playground benchmark.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const ROOT = resolve(here, '../..');
const puppeteer = createRequire(join(here, 'package.json'))('puppeteer-core');

// Starts the server and the browser, with its profile under `work`, and
// opens the page, cross-origin isolated unless `isolated` is false; returns
// the page, its errors, the browser's process id and a close().
export async function openPlayground(work, packageDir, { isolated = true } = {}) {
  const serverArguments = [join(ROOT, 'web/serve.mjs'), ...(isolated ? [] : ['--not-isolated']), '0', packageDir];
  const server = spawn(process.execPath, serverArguments, { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((ok) => server.stdout.once('data', (d) => ok(String(d).trim())));
  const browser = await puppeteer.launch({
    executablePath: process.env.QB_CHROMIUM ?? '/usr/bin/chromium',
    userDataDir: join(work, 'profile'),
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(url);
  await page.waitForSelector('#effect-list option');
  const close = async () => {
    await browser.close();
    server.kill();
  };
  return { page, errors, pid: browser.process().pid, close };
}

// Waits for the page to finish the work that `action` starts; returns the
// status line, or throws the status of a failure.
export async function applied(page, action) {
  const before = await page.evaluate(() => Number(document.body.dataset.applied ?? 0));
  await action();
  await page.waitForFunction((n) => Number(document.body.dataset.applied ?? 0) > n, { timeout: 60000 }, before);
  const [text, failed] = await page.$eval('#status', (s) => [s.textContent, s.classList.contains('error')]);
  if (failed) throw new Error(text);
  return text;
}

export const open = (page, path) => applied(page, async () => (await page.$('#file')).uploadFile(path));

export async function addEffect(page, identifier) {
  await page.select('#effect-list', identifier);
  return applied(page, () => page.click('#add'));
}

export async function clearChain(page) {
  while (await page.$('#chain li')) await applied(page, () => page.click('#chain li button[aria-label^="Remove"]'));
}
