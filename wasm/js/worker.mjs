// The Worker behind createWorker(): applies a chain a call at a time, the
// generator carried from call to call, and reports each finished call.
import { load, applySteps } from './index.mjs';

self.onmessage = async ({ data: { id, img, calls } }) => {
  try {
    await load();
    const result = applySteps(img, calls, (done, total) => self.postMessage({ id, progress: [done, total] }));
    self.postMessage({ id, result: { data: result.data, width: result.width, height: result.height } }, [
      result.data.buffer,
    ]);
  } catch (error) {
    self.postMessage({ id, error: { name: error.name, reason: error.reason ?? error.message } });
  }
};
