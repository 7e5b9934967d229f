// The definition editor and the live preview: the definition being edited drawn by the
// library's KazariSenDraw along a polyline the user edits, with the patterns as they are
// being edited, saved or not.
import { post } from './api.js';
import { clearError, emit, on, status } from './bus.js';
import { ask } from './dialog.js';
import { readOnlyNotice, showFlags, showLines } from './panels.js';
import { drawingGroup, pointerIn, svgElement } from './draw.js';
import { registerPane } from './shortcuts.js';
import { saveDocument } from './save.js';
import { patternNames } from './catalogue.js';

const $ = (id) => document.getElementById(id);
const PARTS = ['start', 'middle', 'end'];
const MAX_COMMENT_BYTES = 39;
const VERTEX_RADIUS = 6;

const state = {
  doc: 0,
  info: null,
  vertices: [[40, 150], [200, 70], [380, 190], [600, 110]],
  drag: -1,
  busy: false,
  again: false,
  previews: 0,
};

export function definitionModified() { return state.info !== null && state.info.modified; }

// The bytes of a text in CP932: one for ASCII and half-width katakana, two for the rest.
function cp932Bytes(text) {
  let bytes = 0;
  for (const ch of text) {
    const code = ch.codePointAt(0);
    bytes += code < 0x80 || (code >= 0xff61 && code <= 0xff9f) ? 1 : 2;
  }
  return bytes;
}

function fillSelect(select, value) {
  const names = [...new Set(['', ...patternNames, value].filter((n) => n !== undefined))];
  select.replaceChildren(...names.map((name) => {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = name === '' ? '(none)' : name;
    return option;
  }));
  select.value = value;
}

function renderForm() {
  const info = state.info;
  $('definition-name').textContent = info ? info.name : '';
  showFlags($('definition-flags'), info ? [
    info.readOnly && ['read-only', 'readonly'],
    info.modified && ['modified', 'modified'],
  ].filter(Boolean) : []);
  const form = $('definition-form');
  for (const element of form.elements) element.disabled = !info || info.readOnly;
  $('save-definition').disabled = !info || info.readOnly;
  $('undo-definition').disabled = !info || info.readOnly || !info.canUndo;
  $('redo-definition').disabled = !info || info.readOnly || !info.canRedo;
  if (!info) return;
  fillSelect($('def-start'), info.start);
  fillSelect($('def-middle'), info.middle);
  fillSelect($('def-end'), info.end);
  if (document.activeElement !== $('def-comment')) $('def-comment').value = info.comment;
  if (document.activeElement !== $('def-width')) $('def-width').value = info.width;
  showCommentBytes();
  explainWidth();
  showLines($('definition-findings'), info.findings);
}

// What HABA= gives at the preview's bases, in words and drawn: one unit of the line (the
// library's unit length HABA × length base / 200 by the band HABA × band base / 200),
// shown at its size when it fits the little drawing, else scaled down to fit.
function explainWidth() {
  const width = Number($('def-width').value);
  const lengthBase = Number($('length-base').value) || 60;
  const bandBase = Number($('band-base').value) || 30;
  const svg = $('haba-band');
  svg.style.visibility = width > 0 ? '' : 'hidden';
  if (!(width > 0)) {
    $('haba-explained').textContent = '';
    svg.replaceChildren();
    return;
  }
  const unit = width * lengthBase / 200;
  const band = width * bandBase / 200;
  const round = (v) => Math.round(v * 10) / 10;
  const thin = band < 4 ? ': a hairline; try a larger HABA' : '';
  $('haba-explained').textContent = `At the preview's bases (${lengthBase}, ${bandBase}): units ${round(unit)} px long, the band ${round(band)} px wide${thin}`;
  const [w, h] = [120, 40];
  const fit = Math.min(1, (w - 4) / unit, (h - 4) / band);
  const unitRect = svgElement('rect', {
    class: 'unit', x: (w - unit * fit) / 2, y: (h - band * fit) / 2,
    width: Math.max(0.5, unit * fit), height: Math.max(0.5, band * fit),
  });
  svg.replaceChildren(unitRect);
  svg.dataset.unit = String(unit);
  svg.dataset.band = String(band);
}

function showCommentBytes() {
  const bytes = cp932Bytes($('def-comment').value);
  const counter = $('def-comment-bytes');
  counter.textContent = `${bytes}/${MAX_COMMENT_BYTES} bytes`;
  counter.classList.toggle('bad', bytes > MAX_COMMENT_BYTES);
}

function noticeFor(info) {
  readOnlyNotice($('definition-notice'), info, 'convert-definition', openDefinition);
}

function show(info) {
  state.info = info;
  state.doc = info.doc;
  renderForm();
  preview();
}

// As the pattern editor's: unsaved changes are given up only when the user says so (or
// when `discard` says the user already did), and the server forgets the document left.
async function leave(discard = false) {
  if (!state.doc) return true;
  if (definitionModified() && !discard) {
    const choice = await ask('Unsaved changes',
      `${state.info.name} has unsaved changes. Discard them?`, { ok: 'Discard' });
    if (choice !== 'ok') return false;
  }
  try {
    await post('/api/definition/close', { doc: state.doc });
  } catch (error) {
    // already forgotten
  }
  state.doc = 0;
  state.info = null;
  renderForm();
  renderPreview(null);
  return true;
}

export async function openDefinition(name, convert = false, discard = false) {
  try {
    if (!(await leave(discard))) return;
    const info = await post('/api/definition/open', { name, convert });
    show(info);
    noticeFor(info);
    status(`Opened ${name}`);
  } catch (error) {
    status(error.message, true);
  }
}

export async function newDefinition(name, replace = false) {
  try {
    if (!(await leave())) return;
    const info = await post('/api/definition/new', { name, replace });
    show(info);
    noticeFor(info);
    status(`New definition ${name}: choose its patterns, then save`);
  } catch (error) {
    if (error.status === 409 && !replace) {
      const choice = await ask('File exists', `${name} exists. Replace it when you save?`);
      if (choice === 'ok') await newDefinition(name, true);
      return;
    }
    status(error.message, true);
  }
}

let sent = 0;
let shown = 0;
// The change on its way, which a save or an undo waits for.
let pending = Promise.resolve();

function change(fields) {
  if (!state.doc) return pending;
  const mine = ++sent;
  pending = (async () => {
    try {
      const info = await post('/api/definition/set', { doc: state.doc, ...fields });
      if (mine > shown) {
        shown = mine;
        show(info);
      }
      clearError();
    } catch (error) {
      status(error.message, true);
      renderForm();
    }
  })();
  return pending;
}

// ---- the preview ----

function previewBody(extra = {}) {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt($('line-colour').value.slice(i, i + 2), 16));
  return {
    doc: state.doc,
    vertices: state.vertices,
    lengthBase: Number($('length-base').value) || 60,
    bandBase: Number($('band-base').value) || 30,
    alignment: Number($('alignment').value),
    colour: [r, g, b],
    ...extra,
  };
}

function renderPreview(answer) {
  const svg = $('preview-svg');
  const children = [];
  if (answer) children.push(drawingGroup(answer.drawing));
  children.push(svgElement('polyline', { class: 'path-line', points: state.vertices.map((v) => v.join(',')).join(' ') }));
  state.vertices.forEach(([x, y], i) => {
    const handle = svgElement('circle', { class: 'vertex', cx: x, cy: y, r: VERTEX_RADIUS });
    handle.dataset.index = String(i);
    children.push(handle);
  });
  svg.replaceChildren(...children);
  if (answer) {
    state.previews += 1;
    svg.dataset.previews = String(state.previews);
    svg.dataset.lines = String(answer.drawing.lines.length / 5);
    const result = $('preview-result');
    result.textContent = answer.result === 1
      ? 'KazariSenDraw returned 1'
      : `KazariSenDraw returned 0: the definition does not name all three patterns (missing: ${answer.missing.join(', ')}), so the line is red with the cross`;
  }
}

export async function preview() {
  if (!state.doc) {
    renderPreview(null);
    return;
  }
  if (state.busy) {
    state.again = true;
    return;
  }
  state.busy = true;
  try {
    renderPreview(await post('/api/preview', previewBody()));
  } catch (error) {
    status(`Preview: ${error.message}`, true);
  }
  state.busy = false;
  if (state.again) {
    state.again = false;
    preview();
  }
}

async function download(format) {
  if (!state.doc) return;
  try {
    const blob = await post('/api/preview', previewBody({ format }));
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = `${(state.info.name || 'preview').replace(/\.KZS$/i, '')}.${format}`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  } catch (error) {
    status(error.message, true);
  }
}

function svgPoint(event) {
  return pointerIn($('preview-svg'), event).map(Math.round);
}

function nearestSegment([x, y]) {
  let best = -1;
  let bestDistance = Infinity;
  for (let i = 0; i + 1 < state.vertices.length; ++i) {
    const [ax, ay] = state.vertices[i];
    const [bx, by] = state.vertices[i + 1];
    const length = (bx - ax) ** 2 + (by - ay) ** 2;
    const t = length === 0 ? 0 : Math.max(0, Math.min(1, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / length));
    const d = Math.hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay)));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

function setUpPreview() {
  const svg = $('preview-svg');
  svg.addEventListener('pointerdown', (event) => {
    const index = event.target.dataset ? event.target.dataset.index : undefined;
    if (index !== undefined) {
      state.drag = Number(index);
      try {
        svg.setPointerCapture(event.pointerId);
      } catch (error) {
        // the drag still follows the moves over the drawing
      }
    }
  });
  svg.addEventListener('pointermove', (event) => {
    if (state.drag < 0) return;
    state.vertices[state.drag] = svgPoint(event);
    renderPreview(null);
    preview();
  });
  const end = () => { state.drag = -1; };
  svg.addEventListener('pointerup', end);
  svg.addEventListener('pointercancel', end);
  svg.addEventListener('dblclick', (event) => {
    const index = event.target.dataset ? event.target.dataset.index : undefined;
    if (index !== undefined) {
      if (state.vertices.length > 2) state.vertices.splice(Number(index), 1);
    } else {
      const point = svgPoint(event);
      state.vertices.splice(nearestSegment(point) + 1, 0, point);
    }
    preview();
  });
  for (const id of ['length-base', 'band-base', 'alignment', 'line-colour']) {
    $(id).addEventListener('input', preview);
  }
  for (const id of ['length-base', 'band-base', 'def-width']) {
    $(id).addEventListener('input', explainWidth);
  }
  $('download-png').addEventListener('click', () => download('png'));
  $('download-svg').addEventListener('click', () => download('svg'));
}

async function undoRedo(which) {
  if (!state.info || state.info.readOnly) return;
  if (which === 'undo' ? !state.info.canUndo : !state.info.canRedo) return;
  await pending;
  try {
    show(await post(`/api/definition/${which}`, { doc: state.doc }));
    status(which === 'undo' ? 'Undone' : 'Redone');
  } catch (error) {
    status(error.message, true);
  }
}

async function saveDefinition() {
  if (!state.info || state.info.readOnly) return;
  // A field left with Ctrl+S sends its change first.
  await new Promise((resolve) => setTimeout(resolve, 0));
  await pending;
  try {
    const answer = await saveDocument('/api/definition/save', { doc: state.doc },
      () => openDefinition(state.info.name, false, true));
    if (answer) {
      show(answer.state);
      emit('saved', state.info.name);
    }
  } catch (error) {
    status(error.message, true);
  }
}

// The keys of the definition pane (see shortcuts.js).
function onKey(key) {
  const actions = {
    'Ctrl+Z': () => undoRedo('undo'),
    'Ctrl+Y': () => undoRedo('redo'),
    'Ctrl+Shift+Z': () => undoRedo('redo'),
    'Ctrl+S': saveDefinition,
  };
  if (!actions[key]) return false;
  queue = queue.then(actions[key]);
  return true;
}

// Keys pressed quickly act in turn.
let queue = Promise.resolve();

export function setUpDefinitionEditor() {
  for (const part of PARTS) {
    $(`def-${part}`).addEventListener('change', (event) => change({ [part]: event.target.value }));
  }
  $('def-comment').addEventListener('input', showCommentBytes);
  for (const which of ['undo', 'redo']) {
    $(`${which}-definition`).addEventListener('click', () => undoRedo(which));
  }
  $('def-comment').addEventListener('change', (event) => change({ comment: event.target.value }));
  $('def-width').addEventListener('change', (event) => change({ width: Number(event.target.value) }));
  $('save-definition').addEventListener('click', saveDefinition);
  registerPane('definition', $('definition-pane'), onKey);
  on('pattern-changed', () => { if (state.doc) preview(); });
  on('catalogue-changed', () => { if (state.info) renderForm(); });
  setUpPreview();
  renderForm();
  renderPreview(null);
}
