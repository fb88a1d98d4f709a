// The page: the files chosen or dropped, the options as the program's command line takes them,
// one worker that converts the files in turn, and a result for each file.
import { showPart } from './viewer.js';

const form = document.getElementById('options');
const picker = document.getElementById('files');
const drop = document.getElementById('drop');
const partOptions = document.getElementById('part-options');
const results = document.getElementById('results');

// The program's licence text for a part: the parts library's own.
const licenseDefault = form.elements.license.defaultValue;
let files = [];
let worker = null;
const pending = new Map();  // conversion number -> the result element it fills
let conversions = 0;

// The options in the form as program arguments, "--name=value" or "--name", each given only
// where it differs from the program's default: the program reads and checks them, so a bad
// value gets the program's own message.
function optionArguments(data) {
  const args = [];
  const value = (name) => (data.get(name) ?? '').trim();
  if (value('units') && value('units') !== 'ldu') args.push(`--units=${value('units')}`);
  if (value('scale') && value('scale') !== '1') args.push(`--scale=${value('scale')}`);
  if (data.get('z-up')) args.push('--z-up');
  if (value('colour')) args.push(`--colour=${value('colour')}`);
  if (data.get('part')) {
    args.push('--part');
    for (const name of ['title', 'author', 'category']) if (value(name)) args.push(`--${name}=${value(name)}`);
    // An emptied licence field leaves the line out, as --license none does.
    if (value('license') !== licenseDefault) args.push(`--license=${value('license') || 'none'}`);
    if (data.get('solid-colours')) args.push('--solid-colours');
    if (value('decimals') && value('decimals') !== '3') args.push(`--decimals=${value('decimals')}`);
    if (value('origin') && value('origin') !== 'keep') args.push(`--origin=${value('origin')}`);
    if (!data.get('quads')) args.push('--no-quads');
    if (value('edges') && value('edges') !== '30') args.push(`--edges=${value('edges')}`);
  }
  return args;
}

function newWorker() {
  if (worker) worker.terminate();
  pending.clear();
  worker = new Worker('worker.js');
  worker.onmessage = ({ data }) => {
    const element = pending.get(data.id);
    if (!element) return;  // a conversion with options since changed
    if (data.type === 'progress') {
      element.querySelector('progress').value = data.total ? data.done / data.total : 0;
    } else {
      pending.delete(data.id);
      showResult(element, data);
    }
  };
}

function element(tag, attributes = {}, text = '') {
  const made = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
  if (text) made.textContent = text;
  return made;
}

function showResult(box, result) {
  box.querySelector('progress').remove();
  if (result.messages) box.append(element('pre', { class: 'message' }, result.messages));
  if (result.status !== 0) {
    box.classList.add('failed');
    return;
  }
  const dat = new Blob([result.dat], { type: 'text/plain' });
  const link = element('a', { href: URL.createObjectURL(dat), download: result.datName },
                       `Download ${result.datName}`);
  const view = element('button', { type: 'button' }, 'Show in 3D');
  const text = new TextDecoder().decode(result.dat);
  view.onclick = () => showPart(text, result.datName, result.stats);
  box.append(link, view, element('pre', { class: 'stats' }, result.stats));
  box.classList.add('converted');
  if (!document.querySelector('#view:not([hidden])')) view.click();
}

function convertAll() {
  newWorker();
  results.replaceChildren();
  document.getElementById('view').hidden = true;
  const args = optionArguments(new FormData(form));
  for (const file of files) {
    const id = ++conversions;
    const box = element('div', { class: 'result' });
    box.append(element('h2', {}, file.name), element('progress', { max: 1 }));
    results.append(box);
    pending.set(id, box);
    worker.postMessage({ id, file, args });
  }
}

function take(chosen) {
  files = [...chosen];
  convertAll();
}

picker.addEventListener('change', () => take(picker.files));
for (const name of ['dragenter', 'dragover'])
  drop.addEventListener(name, (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  take(event.dataTransfer.files);
});
form.addEventListener('change', (event) => {
  if (event.target === picker) return;
  partOptions.disabled = !form.elements.part.checked;
  // The program's default colour: 16, the main colour, for a part.
  form.elements.colour.placeholder = form.elements.part.checked ? '16' : '11';
  if (files.length) convertAll();
});
form.addEventListener('submit', (event) => event.preventDefault());
