// The playground: a picture, a chain of effects with controls made from the
// declaration, the result computed in a Worker, and the same chain written
// for the command line and for Python. The opened picture and the picture
// arguments are sent to the Worker once and kept there: an apply sends only
// the chain, and its result comes back without a copy.
import { effects, createWorker } from './quibrel/index.mjs';

const $ = (id) => document.getElementById(id);
const STORED = [
  ['texture', 'demo/pictures/texture-64x64.bmp', 'pictures/texture-64x64.bmp'],
  ['overlay', 'demo/pictures/overlay-204x153.bmp', 'pictures/overlay-204x153.bmp'],
];

// `opened` is the opened picture as the worker keeps it; `pictures`, the
// picture arguments by their choice, as the worker keeps them; `spare`, the
// last result once drawn, whose memory the next result takes.
const state = { opened: null, spare: null, name: 'picture.png', chain: [], pictures: new Map(), running: false, again: false };
const worker = createWorker({ onprogress: (done, total) => { $('progress').max = total; $('progress').value = done; } });

const declaration = effects();
const findEffect = (identifier) => declaration.find((e) => e.identifier === identifier);
const camel = (s) => s.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());

// ---------------------------------------------------------------- pictures

// Decoded as the file holds it: no colour conversion, no premultiplication.
async function decode(blob) {
  const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  return context.getImageData(0, 0, bitmap.width, bitmap.height);
}

// A canvas keeps its pixels, and its memory, while its size stays.
function show(canvas, picture) {
  if (canvas.width !== picture.width || canvas.height !== picture.height) {
    canvas.width = picture.width;
    canvas.height = picture.height;
  }
  canvas.getContext('2d').putImageData(picture, 0, 0);
}

async function open(blob, name) {
  let original, opened;
  try {
    original = await decode(blob);
  } catch {
    return status(`${name} is not a picture this browser can decode.`, true);
  }
  try {
    opened = await worker.keep(original);
  } catch (error) {
    return status(`${name}: ${error.reason ?? error.message}`, true);
  }
  state.opened?.release();
  state.opened = opened;
  state.name = name;
  writeEquivalents();
  show($('original'), original);
  status(`${name}: ${original.width} × ${original.height} pixels.`);
  run();
}

// The picture argument chosen as `choice`: the opened picture, a stored
// one, or a file opened for it.
function pictureArgument(choice) {
  if (choice === 'opened') return state.opened;
  if (!state.pictures.has(choice)) state.pictures.set(choice, fetch(choice).then((r) => r.blob()).then(decode).then((picture) => worker.keep(picture)));
  return state.pictures.get(choice);
}

$('file').addEventListener('change', (e) => e.target.files[0] && open(e.target.files[0], e.target.files[0].name));
$('sample').addEventListener('click', async () => open(await (await fetch('pictures/original-204x153.bmp')).blob(), 'original-204x153.bmp'));
document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', (e) => {
  e.preventDefault();
  const file = [...e.dataTransfer.files].find((f) => f.type.startsWith('image/'));
  if (file) open(file, file.name);
});
document.addEventListener('paste', (e) => {
  const item = [...e.clipboardData.items].find((i) => i.type.startsWith('image/'));
  if (item) open(item.getAsFile(), 'pasted.png');
});

// ---------------------------------------------------------------- controls

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) {
    if (k.startsWith('on')) node.addEventListener(k.slice(2), v);
    else if (v !== false) node.setAttribute(k, v === true ? '' : v);
  }
  node.append(...children);
  return node;
}

let ids = 0;
// The control of one parameter; `item.values[p.option]` follows it.
function control(item, p) {
  const id = `p${ids++}`;
  const set = (v) => {
    item.values[p.option] = v;
    changed();
  };
  const value = item.values[p.option];
  let input;
  switch (p.kind) {
    case 'integer':
    case 'byte': {
      const range = element('input', { type: 'range', min: p.min, max: p.max, value, 'aria-label': `${p.identifier.replaceAll('_', ' ')} slider` });
      const number = element('input', { type: 'number', id, min: p.kind === 'byte' ? 0 : -2147483648,
        max: p.kind === 'byte' ? 255 : 2147483647, step: 1, value });
      range.addEventListener('input', () => { number.value = range.value; set(Number(range.value)); });
      number.addEventListener('change', () => {
        if (!Number.isInteger(Number(number.value))) return;
        range.value = number.value;
        set(Number(number.value));
      });
      input = element('div', {}, range, number);
      break;
    }
    case 'switch':
      input = element('input', { type: 'checkbox', id, checked: value, onchange: (e) => set(e.target.checked) });
      break;
    case 'colour':
      input = element('input', { type: 'color', id, value: value.toLowerCase(), onchange: (e) => set(e.target.value.toUpperCase()) });
      break;
    case 'shape':
    case 'frame_type':
    case 'direction':
      input = element('select', { id, onchange: (e) => set(e.target.value) },
        ...p.value_names.map((n) => element('option', { value: n, selected: n === value }, n)));
      break;
    case 'kernel':
      input = element('div', { class: 'kernel', role: 'group', 'aria-label': p.name },
        ...value.map((w, i) => element('input', { type: 'number', step: 1, value: w, 'aria-label': `weight ${i + 1}`,
          id: i === 0 ? id : false,
          onchange: (e) => { const k = [...item.values[p.option]]; k[i] = Number(e.target.value) | 0; set(k); } })));
      break;
    case 'bitmap': {
      const choices = [...STORED.map(([label, , url]) => [url, `stored: ${label}`]), ['opened', 'the opened picture'], ['other', 'another picture…']];
      const file = element('input', { type: 'file', accept: 'image/*', hidden: true });
      const select = element('select', { id }, ...choices.map(([v, l]) => element('option', { value: v, selected: v === value }, l)));
      select.addEventListener('change', () => (select.value === 'other' ? file.click() : set(select.value)));
      file.addEventListener('change', async () => {
        if (!file.files[0]) return;
        const key = `file:${file.files[0].name}`;
        state.pictures.set(key, await worker.keep(await decode(file.files[0])));
        select.append(element('option', { value: key, selected: true }, file.files[0].name));
        set(key);
      });
      input = element('div', {}, select, file);
      break;
    }
  }
  const range = p.kind === 'integer' || p.kind === 'byte' ? ` (${p.min} to ${p.max})` : '';
  return element('div', { class: 'param', title: p.description }, element('label', { for: id }, `${p.identifier.replaceAll('_', ' ')}${range}`), input);
}

function addEffect(identifier) {
  const effect = findEffect(identifier);
  const values = Object.fromEntries(effect.params.map((p) => [p.option, p.kind === 'bitmap' ? STORED.find(([, path]) => path === p.sample_path)?.[2] ?? 'opened' : p.default]));
  state.chain.push({ effect, values });
  renderChain(state.chain.length - 1);
  changed();
}

function move(index, by) {
  const [item] = state.chain.splice(index, 1);
  state.chain.splice(index + by, 0, item);
  renderChain(index + by);
  changed();
}

function renderChain(focusIndex) {
  $('chain').replaceChildren(...state.chain.map((item, i) => {
    const name = item.effect.name;
    return element('li', { 'data-index': i },
      element('div', { class: 'title' }, element('strong', {}, name),
        element('button', { type: 'button', disabled: i === 0, 'aria-label': `Move ${name} up`, onclick: () => move(i, -1) }, '↑'),
        element('button', { type: 'button', disabled: i === state.chain.length - 1, 'aria-label': `Move ${name} down`, onclick: () => move(i, 1) }, '↓'),
        element('button', { type: 'button', 'aria-label': `Remove ${name}`, onclick: () => { state.chain.splice(i, 1); renderChain(Math.min(i, state.chain.length - 1)); changed(); } }, '✕')),
      element('p', { class: 'hint' }, item.effect.description),
      ...item.effect.params.map((p) => control(item, p)));
  }));
  $('chain').children[focusIndex]?.querySelector('button:not([disabled]), input, select')?.focus();
}

$('effect-list').append(...declaration.map((e) => element('option', { value: e.identifier }, `${e.name} — ${e.description}`)));
const describe = () => ($('effect-description').textContent = findEffect($('effect-list').value).description);
$('effect-list').addEventListener('change', describe);
describe();
$('add').addEventListener('click', () => addEffect($('effect-list').value));
$('seed').addEventListener('change', changed);

// ---------------------------------------------------------------- the chain as text

const argumentText = (p, v) => {
  if (p.kind === 'kernel') return v.join(',');
  if (p.kind === 'bitmap') return STORED.find(([, , url]) => url === v)?.[1] ?? (v === 'opened' ? state.name : v.slice(5));
  return String(v);
};
const callText = ({ effect, values }) =>
  effect.name.toLowerCase() + effect.params.map((p, i) => (i ? ',' : ':') + argumentText(p, values[p.option])).join('');
const quoted = (s) => (/^[\w./:#,+-]+$/.test(s) ? s : `'${s.replace(/'/g, `'\\''`)}'`);
function seed() {
  const s = Number($('seed').value);
  return Number.isInteger(s) && s >= 0 && s <= 0xffffffff ? s : 0;
}

function writeEquivalents() {
  const calls = state.chain.map(callText);
  const seedNote = seed() ? `  # the tool starts its generator at 0; Python and this page take seed=${seed()}` : '';
  $('command').textContent = `quibrel ${quoted(state.name)} result.png ${calls.map(quoted).join(' ')}${seedNote}`.trim();
  const args = [...calls.map((c) => JSON.stringify(c)), ...(seed() ? [`seed=${seed()}`] : [])];
  $('python').textContent = `import quibrel\nimg = quibrel.open(${JSON.stringify(state.name)})\nresult = quibrel.apply(img${args.map((a) => `, ${a}`).join('')})\nquibrel.save("result.png", result)`;
}
for (const button of document.querySelectorAll('[data-copy]'))
  button.addEventListener('click', async () => {
    await navigator.clipboard.writeText($(button.dataset.copy).textContent);
    status('Copied.');
  });

// ---------------------------------------------------------------- running

function status(text, isError = false) {
  $('status').textContent = text;
  $('status').classList.toggle('error', isError);
}

let timer = 0;
function changed() {
  writeEquivalents();
  clearTimeout(timer);
  timer = setTimeout(run, 120);
}

async function run() {
  if (!state.opened) return;
  if (state.running) return void (state.again = true);
  state.running = true;
  state.again = false;
  const calls = await Promise.all(state.chain.map(async ({ effect, values }) => {
    const options = { ...values };
    for (const p of effect.params)
      if (p.kind === 'bitmap') options[p.option] = await pictureArgument(values[p.option]);
    return [effect.identifier, options];
  }));
  const started = performance.now();
  $('progress').hidden = false;
  $('progress').value = 0;
  status('Working…');
  try {
    const into = state.spare;
    state.spare = null;
    const result = await worker.apply(state.opened, ...calls, { seed: seed(), into });
    show($('result'), result);
    state.spare = result;
    $('download').disabled = false;
    const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
    status(`${plural(state.chain.length, 'effect')} applied in ${Math.round(performance.now() - started)} ms on ${plural(worker.threads, 'thread')}; result ${result.width} × ${result.height}.`);
  } catch (error) {
    status(error.reason ?? error.message, true);
  } finally {
    $('progress').hidden = true;
    state.running = false;
    document.body.dataset.applied = String(Number(document.body.dataset.applied ?? 0) + 1);
    if (state.again) run();
  }
}

$('full-size').addEventListener('click', (e) => {
  const on = document.body.classList.toggle('full-size');
  e.target.setAttribute('aria-pressed', String(on));
  e.target.textContent = on ? 'Show original and result side by side' : 'Show the result at full size';
});
$('download').addEventListener('click', () =>
  $('result').toBlob((blob) => {
    const link = element('a', { href: URL.createObjectURL(blob), download: state.name.replace(/\.[^.]*$/, '') + '-quibrel.png' });
    link.click();
    URL.revokeObjectURL(link.href);
  }, 'image/png'));
writeEquivalents();
