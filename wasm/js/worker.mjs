// The Worker behind createWorker(): keeps pictures for the page, and applies
// a chain a call at a time, the generator carried from call to call,
// reporting each finished call. Messages are handled one at a time, in the
// order sent, so a picture is released only after the chains sent before.
import { load, applySteps, keep, threads } from './index.mjs';

const kept = new Map(); // the page's number of each kept picture → the picture

// A picture as the page sent it: a kept one by its number, or pixels.
const received = (value) => (value?.keptPicture === undefined ? value : kept.get(value.keptPicture));
const receivedCall = (call) =>
  Array.isArray(call) && call[1] && typeof call[1] === 'object'
    ? [call[0], Object.fromEntries(Object.entries(call[1]).map(([key, value]) => [key, received(value)]))]
    : call;

async function handle({ id, img, calls, keep: picture, release }) {
  try {
    await load();
    if (release !== undefined) {
      kept.get(release)?.release();
      kept.delete(release);
    } else if (picture) {
      const held = keep(received(picture));
      kept.set(id, held);
      self.postMessage({ id, kept: { width: held.width, height: held.height } });
    } else {
      const result = applySteps(received(img), calls.map(receivedCall), (done, total) =>
        self.postMessage({ id, progress: [done, total] }));
      const message = { id, result: { data: result.data, width: result.width, height: result.height }, threads: threads() };
      self.postMessage(message, [result.data.buffer]);
    }
  } catch (error) {
    self.postMessage({ id, error: { name: error.name, reason: error.reason ?? error.message } });
  }
}

let queue = Promise.resolve();
self.onmessage = ({ data }) => {
  queue = queue.then(() => handle(data));
};
