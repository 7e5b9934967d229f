// The scene editor: a scene file's calls (hatches and decorative lines in drawing order)
// over its canvas, drawn live by the library as `filigra render` draws them; each call's
// record edited in a form that says what every field does, and its polygon or polyline on
// the canvas. The document lives on the server; every edit is one request that answers
// with the new state and drawing.
import { undoKept } from './undo_steps.js';
import { get, post } from './api.js';
import { emit, on, status } from './bus.js';
import { ask } from './dialog.js';
import { showFlags, showLines } from './panels.js';
import { drawingGroup, pointerIn, svgElement } from './draw.js';
import { saveDocument } from './save.js';
import { snapPoint } from './shape_ops.js';

const $ = (id) => document.getElementById(id);
const VERTEX_RADIUS = 5;
// The canvas is shown at most this wide; its drawing units keep their proportions.
const WHEEL_ZOOM = 1.25;
const THUMB_WIDTH = 140;
const MODE_KINDS = [
  ['2', 'name in folder (2)'],
  ['3', 'name + .KZS in folder (3)'],
  ['numbered', 'numbered N.KZS in folder (100-999)'],
  ['path', 'name is the path (0)'],
];
const ALIGNMENTS = [
  ['1', 'centred on the path'],
  ['2', 'wholly on the right of the path'],
  ['3', 'wholly on the left of the path'],
];

const state = {
  doc: 0,
  info: null,
  fields: null,
  selected: -1,
  drag: null, // { call, vertex, group }
  busy: false,
  pending: null,
  refusal: null, // { key, text }: the last value refused, shown beside its field
  view: null, // the part of the canvas shown, [x, y, width, height]; null: all of it
};

let groups = 0;
let clips = 0;

// The scene's drawing: its layers in call order, each clipped to the polygon that held
// while it was drawn (even-odd, as the drawing library clips).
function sceneGroup(drawing) {
  const group = svgElement('g', { class: 'scene-drawing' });
  if (!drawing) return group;
  const defs = svgElement('defs');
  group.appendChild(defs);
  for (const layer of drawing.layers) {
    const part = drawingGroup({ pens: drawing.pens, lines: layer.lines, fills: layer.fills });
    if (layer.clip) {
      const id = `scene-clip-${++clips}`;
      const clip = svgElement('clipPath', { id });
      const points = [];
      for (let i = 0; i + 1 < layer.clip.length; i += 2) points.push(`${layer.clip[i]},${layer.clip[i + 1]}`);
      clip.appendChild(svgElement('polygon', { points: points.join(' '), 'clip-rule': 'evenodd' }));
      defs.appendChild(clip);
      part.setAttribute('clip-path', `url(#${id})`);
    }
    group.appendChild(part);
  }
  return group;
}

function sceneThumbnail(scene) {
  const w = Math.max(1, scene.width);
  const h = Math.max(1, scene.height);
  const svg = svgElement('svg', { width: THUMB_WIDTH, height: Math.round(h * THUMB_WIDTH / w), viewBox: `0 0 ${w} ${h}` });
  const [r, g, b] = scene.background || [255, 255, 255];
  svg.appendChild(svgElement('rect', { x: 0, y: 0, width: w, height: h, fill: `rgb(${r},${g},${b})` }));
  svg.appendChild(sceneGroup(scene.drawing));
  return svg;
}

export function sceneModified() { return state.info !== null && state.info.modified; }

function call() {
  if (!state.info || state.selected < 0 || state.selected >= state.info.calls.length) return null;
  return state.info.calls[state.selected];
}

function isHatch(c) { return c.call === 'HatchingDraw'; }

// ---- the catalogue's scenes ----

export async function loadScenes() {
  try {
    const answer = await get('/api/scenes');
    $('scene-list').replaceChildren(...answer.scenes.map((scene) => {
      const li = document.createElement('li');
      li.className = 'entry';
      li.dataset.name = scene.name;
      li.dataset.kind = 'scene';
      li.appendChild(sceneThumbnail(scene));
      const text = document.createElement('div');
      text.className = 'entry-text';
      const name = document.createElement('strong');
      name.textContent = scene.name;
      text.appendChild(name);
      const sub = document.createElement('span');
      sub.className = scene.error ? 'problems' : 'comment';
      sub.textContent = scene.error ? 'does not read' : `${scene.calls} calls`;
      text.appendChild(sub);
      li.title = scene.error || '';
      li.appendChild(text);
      li.addEventListener('click', () => openScene(scene.name));
      if (state.info && state.info.name === scene.name) li.classList.add('open');
      return li;
    }));
    $('scene-list').dataset.loaded = String(Number($('scene-list').dataset.loaded || 0) + 1);
  } catch (error) {
    status(`Scenes: ${error.message}`, true);
  }
}

// ---- documents ----

async function leave(discard = false) {
  if (!state.doc) return true;
  if (sceneModified() && !discard) {
    const choice = await ask('Unsaved changes',
      `${state.info.name} has unsaved changes. Discard them?`, { ok: 'Discard' });
    if (choice !== 'ok') return false;
  }
  try {
    await post('/api/scene/close', { doc: state.doc });
  } catch (error) {
    // already forgotten
  }
  state.doc = 0;
  state.info = null;
  state.selected = -1;
  render();
  return true;
}

function show(info) {
  // Another scene, or another canvas, is shown whole.
  const canvas = state.info ? [state.info.name, ...canvasSize()].join() : '';
  state.info = info;
  if ([info.name, ...canvasSize()].join() !== canvas) state.view = null;
  state.doc = info.doc;
  if (state.selected >= info.calls.length) state.selected = info.calls.length - 1;
  if (state.selected < 0 && info.calls.length > 0) state.selected = 0;
  render();
  for (const li of document.querySelectorAll('#scene-list li')) {
    li.classList.toggle('open', li.dataset.name === info.name);
  }
}

// `recover`: the studio's kept changes of the file to open it with (studio/web/recovery.js).
export async function openScene(name, discard = false, recover = undefined) {
  try {
    if (!(await leave(discard))) return;
    state.selected = -1;
    show(await post('/api/scene/open', { name, recover }));
    status(state.info.readOnly ? `${name} does not read: open read-only` : `Opened ${name}`,
      state.info.readOnly);
  } catch (error) {
    status(error.message, true);
  }
}

export async function newScene(name, replace = false) {
  try {
    if (!(await leave())) return;
    state.selected = -1;
    show(await post('/api/scene/new', { name, replace }));
    status(`New scene ${name}: one hatch and one decorative line; save to keep it`);
  } catch (error) {
    if (error.status === 409 && !replace) {
      const choice = await ask('File exists', `${name} exists. Replace it when you save?`);
      if (choice === 'ok') await newScene(name, true);
      return;
    }
    status(error.message, true);
  }
}

// One edit; a refusal is shown beside the field it concerns (`key`), and the form shows
// the value the server kept.
async function edit(op, fields = {}, key = null) {
  if (!state.doc) return;
  try {
    const info = await post('/api/scene/edit', { doc: state.doc, op, ...fields });
    state.refusal = null;
    show(info);
  } catch (error) {
    state.refusal = key ? { key, text: error.message } : null;
    status(error.message, true);
    render();
  }
}

function refusalFor(key) {
  const element = document.createElement('small');
  element.className = 'refusal';
  if (state.refusal && state.refusal.key === key) element.textContent = state.refusal.text;
  return element;
}

// Drags send their vertices one request at a time; the last position always goes out.
async function sendVertices(index, vertices, group) {
  state.pending = { index, vertices, group };
  if (state.busy) return;
  state.busy = true;
  while (state.pending) {
    const { index: i, vertices: v, group: g } = state.pending;
    state.pending = null;
    try {
      show(await post('/api/scene/edit', { doc: state.doc, op: 'vertices', call: i, vertices: v, group: g }));
    } catch (error) {
      status(error.message, true);
    }
  }
  state.busy = false;
}

// ---- drawing ----

function canvasSize() {
  const c = state.info.canvas;
  return [Math.max(1, c.width), Math.max(1, c.height)];
}

function renderCanvas() {
  const svg = $('scene-svg');
  if (!state.info) {
    svg.replaceChildren();
    return;
  }
  const [w, h] = canvasSize();
  // The drawing fills its box; the view is the whole canvas until zoomed or panned.
  const view = state.view || [0, 0, w, h];
  svg.setAttribute('viewBox', view.join(' '));
  svg.dataset.view = view.join(',');
  const box = svg.getBoundingClientRect();
  const shown = box.width > 0 && box.height > 0 ? Math.min(box.width / view[2], box.height / view[3]) : 1;
  const [r, g, b] = state.info.canvas.background;
  const children = [svgElement('rect', { x: -0.5, y: -0.5, width: w, height: h, fill: `rgb(${r},${g},${b})` })];
  children.push(sceneGroup(state.info.drawing));
  const c = call();
  if (c) {
    const points = c.record.vertices.map((v) => v.join(',')).join(' ');
    children.push(svgElement(isHatch(c) ? 'polygon' : 'polyline', { class: 'path-line', points }));
    const scale = 1 / shown;
    c.record.vertices.forEach(([x, y], i) => {
      const handle = svgElement('circle', { class: 'vertex', cx: x, cy: y, r: VERTEX_RADIUS * scale });
      handle.dataset.index = String(i);
      children.push(handle);
    });
  }
  svg.replaceChildren(...children);
  svg.dataset.draws = String((Number(svg.dataset.draws) || 0) + 1);
  svg.dataset.lines = String(state.info.drawing
    ? state.info.drawing.layers.reduce((n, layer) => n + layer.lines.length / 5, 0) : 0);
}

// How near, in screen pixels, a vertex of the scene must be to catch the pointer.
const SNAP_REACH_PX = 8;

// The vertices a moved or new vertex may snap to: every call's, but the one being dragged.
function snapTargets() {
  const points = [];
  state.info.calls.forEach((c, i) => {
    c.record.vertices.forEach((v, j) => {
      if (!state.drag || state.drag.call !== i || state.drag.vertex !== j) points.push(v);
    });
  });
  return points;
}

// The pointer in canvas units, rounded to the nearest; with snapping on (Shift holds it off),
// caught by another vertex within reach, else by the grid step, as the pattern editor does.
function svgPoint(event) {
  const svg = $('scene-svg');
  const point = svg.createSVGPoint();
  point.x = event.clientX;
  point.y = event.clientY;
  const matrix = svg.getScreenCTM().inverse();
  const p = point.matrixTransform(matrix);
  const step = Number($('scene-snap').value) || 0;
  if (!$('scene-snap-on').checked || event.shiftKey) return [Math.round(p.x), Math.round(p.y)];
  const snapped = snapPoint([p.x, p.y], {
    reach: SNAP_REACH_PX * Math.hypot(matrix.a, matrix.b),
    points: snapTargets(),
    grid: step > 0 ? step : 0,
    edges: false,
  });
  return snapped.point.map((v) => Math.round(v) + 0);
}

function nearestEdge(vertices, [x, y], closed) {
  let best = -1;
  let bestDistance = Infinity;
  const n = vertices.length;
  for (let i = 0; i < (closed ? n : n - 1); ++i) {
    const [ax, ay] = vertices[i];
    const [bx, by] = vertices[(i + 1) % n];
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

// ---- the list of calls ----

function callLabel(c, i) {
  const r = c.record;
  if (isHatch(c)) return `${i + 1}. HatchingDraw, ${r.vertices.length} vertices`;
  return `${i + 1}. KazariSenDraw ${r.definitionName === null ? '(no definition)' : r.definitionName}, ${r.vertices.length} vertices`;
}

function renderCalls() {
  const list = $('scene-calls');
  if (!state.info) {
    list.replaceChildren();
    return;
  }
  const writable = !state.info.readOnly;
  list.replaceChildren(...state.info.calls.map((c, i) => {
    const li = document.createElement('li');
    li.dataset.index = String(i);
    li.classList.toggle('selected', i === state.selected);
    const label = document.createElement('span');
    label.className = 'call-label';
    label.textContent = callLabel(c, i);
    const result = state.info.results[i];
    if (result !== undefined) {
      const r = document.createElement('span');
      r.className = result === 1 ? 'flag' : 'flag readonly';
      r.textContent = `returns ${result}`;
      label.append(' ', r);
    }
    li.appendChild(label);
    const button = (text, title, handler, disabled) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = text;
      b.title = title;
      b.disabled = !writable || disabled;
      b.addEventListener('click', (event) => {
        event.stopPropagation();
        handler();
      });
      li.appendChild(b);
    };
    button('↑', 'Draw earlier', () => { state.selected = i - 1; edit('move', { call: i, to: i - 1 }); }, i === 0);
    button('↓', 'Draw later', () => { state.selected = i + 1; edit('move', { call: i, to: i + 1 }); },
      i === state.info.calls.length - 1);
    button('✕', 'Remove the call', () => edit('remove', { call: i }), false);
    li.addEventListener('click', () => {
      state.selected = i;
      state.refusal = null;
      render();
    });
    return li;
  }));
}

// ---- the form ----

function fieldRow(form, field, value, writable) {
  const row = document.createElement('div');
  row.className = 'field';
  const label = document.createElement('label');
  label.textContent = `${field.key} `;
  const input = document.createElement('input');
  input.type = 'number';
  input.id = `scene-field-${field.key}`;
  input.step = field.real ? 'any' : '1';
  input.value = String(value);
  input.disabled = !writable;
  label.appendChild(input);
  row.appendChild(label);
  const meaning = document.createElement('small');
  meaning.className = 'meaning';
  meaning.textContent = field.meaning;
  row.appendChild(meaning);
  const effect = state.info.effects && state.info.effects[state.selected];
  if (effect && effect[field.key]) {
    const e = document.createElement('small');
    e.className = 'effect';
    e.id = `scene-effect-${field.key}`;
    e.textContent = `Here: ${effect[field.key]}`;
    row.appendChild(e);
  }
  row.appendChild(refusalFor(field.key));
  input.addEventListener('change', () => {
    const number = Number(input.value);
    edit('set', { call: state.selected, key: field.key, value: input.value === '' ? null : number }, field.key);
  });
  form.appendChild(row);
}

function textRow(form, key, value, meaning, writable) {
  const row = document.createElement('div');
  row.className = 'field';
  const label = document.createElement('label');
  label.textContent = `${key} `;
  const input = document.createElement('input');
  input.id = `scene-field-${key}`;
  input.value = value === null ? '' : value;
  input.disabled = !writable;
  label.appendChild(input);
  row.appendChild(label);
  const m = document.createElement('small');
  m.className = 'meaning';
  m.textContent = meaning;
  row.appendChild(m);
  row.appendChild(refusalFor(key));
  input.addEventListener('change', () => edit('set', { call: state.selected, key, value: input.value }, key));
  form.appendChild(row);
}

// definitionMode as its parts: how the file is found, its number and the band's side.
function modeRow(form, mode, writable) {
  const row = document.createElement('div');
  row.className = 'field';
  const kind = document.createElement('select');
  kind.id = 'scene-mode-kind';
  for (const [value, text] of MODE_KINDS) kind.appendChild(new Option(text, value));
  const number = document.createElement('input');
  number.type = 'number';
  number.id = 'scene-mode-number';
  number.min = '0';
  number.max = '999';
  const side = document.createElement('select');
  side.id = 'scene-mode-alignment';
  for (const [value, text] of ALIGNMENTS) side.appendChild(new Option(text, value));
  if (mode === 2 || mode === 3) {
    kind.value = String(mode);
  } else if (mode >= 100) {
    kind.value = 'numbered';
    number.value = String(mode % 1000);
    const thousands = Math.floor(mode / 1000);
    side.value = thousands === 2 || thousands === 3 ? String(thousands) : '1';
  } else {
    kind.value = 'path';
  }
  const numbered = kind.value === 'numbered';
  number.hidden = !numbered;
  side.hidden = !numbered;
  for (const e of [kind, number, side]) e.disabled = !writable;
  const refusal = refusalFor('definitionMode');
  const send = () => {
    let m = 0;
    if (kind.value === '2' || kind.value === '3') m = Number(kind.value);
    else if (kind.value === 'numbered') {
      const n = Number(number.value || 100);
      m = (side.value === '1' && n >= 100 ? 0 : Number(side.value) * 1000) + n;
    }
    edit('set', { call: state.selected, key: 'definitionMode', value: m }, 'definitionMode');
  };
  kind.addEventListener('change', send);
  number.addEventListener('change', send);
  side.addEventListener('change', send);
  const label = document.createElement('label');
  label.textContent = `definitionMode ${mode}: `;
  label.append(kind, ' ', number, ' ', side);
  row.appendChild(label);
  const meaning = document.createElement('small');
  meaning.className = 'meaning';
  meaning.textContent = state.fields.line.find((f) => f.key === 'definitionMode').meaning;
  row.append(meaning, refusal);
  form.appendChild(row);
}

function limitRow(form, rect, writable) {
  const row = document.createElement('div');
  row.className = 'field';
  const on = document.createElement('input');
  on.type = 'checkbox';
  on.id = 'scene-limit-on';
  on.checked = rect !== null;
  on.disabled = !writable;
  const label = document.createElement('label');
  label.append(on, ' limitRect');
  const inputs = ['left', 'top', 'right', 'bottom'].map((side, i) => {
    const input = document.createElement('input');
    input.type = 'number';
    input.id = `scene-limit-${side}`;
    input.title = side;
    input.value = rect ? String(rect[i]) : '';
    input.disabled = !writable || rect === null;
    return input;
  });
  label.append(' ', ...inputs);
  row.appendChild(label);
  const meaning = document.createElement('small');
  meaning.className = 'meaning';
  meaning.textContent = state.fields.limitRect;
  row.append(meaning, refusalFor('limitRect'));
  const send = () => {
    let value = null;
    if (on.checked) {
      const [w, h] = canvasSize();
      value = inputs.map((input, i) => (input.value === '' ? [0, 0, w, h][i] : Number(input.value)));
    }
    edit('set', { call: state.selected, key: 'limitRect', value }, 'limitRect');
  };
  on.addEventListener('change', send);
  for (const input of inputs) input.addEventListener('change', send);
  form.appendChild(row);
}

// The vertices as a table of x and y, and vertexCount: a changed cell sends the whole list.
function verticesRows(form, c, writable) {
  const summary = document.createElement('p');
  summary.className = 'meaning';
  summary.id = 'scene-vertices';
  summary.textContent = `vertices: ${c.record.vertices.map((v) => `(${v[0]}, ${v[1]})`).join(' ')}. ${state.fields.vertices}`;
  form.appendChild(summary);
  const table = document.createElement('table');
  table.id = 'scene-vertex-table';
  const head = table.createTHead().insertRow();
  for (const title of ['#', 'x', 'y']) {
    const th = document.createElement('th');
    th.textContent = title;
    head.appendChild(th);
  }
  const body = table.createTBody();
  c.record.vertices.forEach((vertex, i) => {
    const row = body.insertRow();
    row.insertCell().textContent = String(i);
    vertex.forEach((value, axis) => {
      const input = document.createElement('input');
      input.type = 'number';
      input.step = '1';
      input.value = String(value);
      input.disabled = !writable;
      input.addEventListener('change', () => {
        const vertices = c.record.vertices.map((v) => [...v]);
        vertices[i][axis] = Number(input.value);
        edit('vertices', { call: state.selected, vertices }, 'vertices');
      });
      row.insertCell().appendChild(input);
    });
  });
  form.appendChild(table);
  form.appendChild(refusalFor('vertices'));
  const count = {
    key: 'vertexCount', real: false,
    meaning: 'the number of vertices passed to the library: from 0 to the list\'s length (a smaller count passes the first ones only); an edit of the vertices sets it to the length',
  };
  fieldRow(form, count, c.record.vertexCount, writable);
}

function renderForm() {
  const form = $('scene-form');
  const c = call();
  $('scene-preset-row').hidden = !(c && isHatch(c));
  if (!c || !state.fields) {
    form.replaceChildren();
    $('scene-call-title').textContent = state.info ? 'Select a call' : '';
    return;
  }
  const writable = !state.info.readOnly;
  $('scene-call-title').textContent = `Call ${state.selected + 1}: ${c.call}`;
  form.replaceChildren();
  const fields = isHatch(c) ? state.fields.hatch : state.fields.line;
  if (!isHatch(c)) {
    textRow(form, 'folder', c.record.folder, state.fields.folder, writable);
    modeRow(form, c.record.definitionMode, writable);
    textRow(form, 'definitionName', c.record.definitionName, state.fields.definitionName, writable);
  }
  for (const field of fields) {
    if (field.key === 'definitionMode') continue;
    fieldRow(form, field, c.record[field.key], writable);
  }
  limitRow(form, c.record.limitRect, writable);
  verticesRows(form, c, writable);
}

function renderPresets() {
  const select = $('scene-preset');
  if (!state.fields || select.options.length > 0) return;
  for (const preset of state.fields.presets) select.appendChild(new Option(preset.label, preset.name));
}

function render() {
  const info = state.info;
  $('scene-name').textContent = info ? info.name : '';
  showFlags($('scene-flags'), info ? [
    info.readOnly && ['read-only', 'readonly'],
    info.modified && ['modified', 'modified'],
  ].filter(Boolean) : []);
  const notice = $('scene-notice');
  notice.hidden = !(info && info.readOnly);
  notice.textContent = info && info.readOnly
    ? `The scene does not read, so it is open read-only: ${info.error}` : '';
  const writable = info && !info.readOnly;
  for (const id of ['scene-save', 'scene-add-hatch', 'scene-add-line', 'scene-preset-apply',
    'scene-canvas-apply']) {
    $(id).disabled = !writable;
  }
  $('scene-undo').disabled = !writable || !info.canUndo;
  $('scene-undo').title = undoKept(info);
  $('scene-redo').disabled = !writable || !info.canRedo;
  // The downloads and the trace are of the unsaved state too (the studio's private copy),
  // marked so beside them.
  for (const id of ['scene-png', 'scene-svg-download', 'scene-pdf', 'scene-trace']) {
    $(id).disabled = !info || info.readOnly;
  }
  unsavedMark().hidden = !(writable && (info.modified || !info.existed));
  if (info && !$('scene-canvas-row').contains(document.activeElement)) {
    $('scene-canvas-width').value = String(info.canvas.width);
    $('scene-canvas-height').value = String(info.canvas.height);
    const [r, g, b] = info.canvas.background;
    $('scene-canvas-background').value = `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  }
  showLines($('scene-messages'), info ? info.messages : []);
  renderCalls();
  renderCanvas();
  renderForm();
  renderPresets();
}

// ---- downloads and the trace, of the saved file or of the unsaved state ----

function unsavedMark() {
  let mark = document.getElementById('scene-unsaved');
  if (!mark) {
    mark = document.createElement('span');
    mark.id = 'scene-unsaved';
    mark.className = 'flag modified';
    mark.textContent = 'unsaved';
    mark.title = 'The downloads and the trace are of the scene as it is now, not yet saved';
    $('scene-trace').after(mark);
  }
  return mark;
}

function drawnState() {
  return state.info.modified || !state.info.existed ? 'the unsaved scene' : 'the saved scene';
}

async function download(format) {
  if (!state.doc) return;
  const drawn = drawnState();
  try {
    const blob = await post('/api/scene/picture', { doc: state.doc, format });
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = `${state.info.name.replace(/\.json$/i, '')}.${format}`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
    status(`${link.download}: as filigra render draws ${drawn}`);
  } catch (error) {
    status(error.message, true);
  }
}

async function trace() {
  try {
    const answer = await post('/api/scene/trace', { doc: state.doc });
    showLines($('scene-messages'), [...answer.messages, ...answer.trace.split('\n').filter(Boolean)]);
    status(`the trace of ${answer.unsaved ? 'the unsaved scene' : 'the saved scene'}`);
  } catch (error) {
    status(error.message, true);
  }
}

// ---- set-up ----

// The part of the canvas the box shows now: [x, y, width, height] in canvas units.
function shownView() {
  const svg = $('scene-svg');
  const [w, h] = canvasSize();
  const [x, y, vw, vh] = state.view || [0, 0, w, h];
  const box = svg.getBoundingClientRect();
  if (!(box.width > 0 && box.height > 0)) return [x, y, vw, vh];
  const k = Math.min(box.width / vw, box.height / vh);
  const [bw, bh] = [box.width / k, box.height / k];
  return [x - (bw - vw) / 2, y - (bh - vh) / 2, bw, bh];
}

// Zoomed about a point of the canvas: the point stays where it is on the screen.
function zoomAbout(factor, [cx, cy]) {
  if (!state.info) return;
  const [x, y, w, h] = shownView();
  const nw = Math.min(1e7, Math.max(4, w / factor));
  const k = nw / w;
  state.view = [cx - (cx - x) * k, cy - (cy - y) * k, nw, h * k].map((v) => Math.round(v * 1000) / 1000);
  renderCanvas();
}

function setUpView(svg) {
  let pan = null;
  svg.addEventListener('wheel', (event) => {
    event.preventDefault();
    zoomAbout(event.deltaY < 0 ? WHEEL_ZOOM : 1 / WHEEL_ZOOM, pointerIn(svg, event));
  }, { passive: false });
  // The middle button, or Alt with the left, pans; nothing else sees that press.
  svg.addEventListener('pointerdown', (event) => {
    if (!state.info || !(event.button === 1 || event.altKey)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const view = shownView();
    pan = { x: event.clientX, y: event.clientY, view, perPixel: view[2] / svg.getBoundingClientRect().width };
    try {
      svg.setPointerCapture(event.pointerId);
    } catch (error) {
      // the pan still follows the moves over the canvas
    }
  });
  svg.addEventListener('pointermove', (event) => {
    if (!pan) return;
    event.stopImmediatePropagation();
    const [x, y, w, h] = pan.view;
    state.view = [x - (event.clientX - pan.x) * pan.perPixel, y - (event.clientY - pan.y) * pan.perPixel, w, h]
      .map((v) => Math.round(v * 1000) / 1000);
    renderCanvas();
  });
  const end = () => { pan = null; };
  svg.addEventListener('pointerup', end);
  svg.addEventListener('pointercancel', end);
  const middle = () => { const [x, y, w, h] = shownView(); return [x + w / 2, y + h / 2]; };
  $('scene-zoom-in').addEventListener('click', () => zoomAbout(WHEEL_ZOOM, middle()));
  $('scene-zoom-out').addEventListener('click', () => zoomAbout(1 / WHEEL_ZOOM, middle()));
  $('scene-fit').addEventListener('click', () => { state.view = null; renderCanvas(); });
  // A new size of the box: the handles keep their size on the screen.
  new ResizeObserver(() => renderCanvas()).observe($('scene-box'));
}

function setUpCanvas() {
  const svg = $('scene-svg');
  setUpView(svg);
  svg.addEventListener('pointerdown', (event) => {
    const c = call();
    if (!c || state.info.readOnly) return;
    const index = event.target.dataset ? event.target.dataset.index : undefined;
    if (index === undefined) return;
    state.drag = { call: state.selected, vertex: Number(index), group: `drag-${++groups}` };
    try {
      svg.setPointerCapture(event.pointerId);
    } catch (error) {
      // the drag still follows the moves over the canvas
    }
  });
  svg.addEventListener('pointermove', (event) => {
    if (!state.drag) return;
    const c = state.info.calls[state.drag.call];
    const vertices = c.record.vertices.map((v) => [...v]);
    vertices[state.drag.vertex] = svgPoint(event);
    c.record.vertices = vertices;
    renderCanvas();
    sendVertices(state.drag.call, vertices, state.drag.group);
  });
  const end = () => { state.drag = null; };
  svg.addEventListener('pointerup', end);
  svg.addEventListener('pointercancel', end);
  // The second press of a double-click selects no text of the page.
  svg.addEventListener('mousedown', (event) => { if (event.detail > 1) event.preventDefault(); });
  svg.addEventListener('dblclick', (event) => {
    const c = call();
    if (!c || state.info.readOnly) return;
    const vertices = c.record.vertices.map((v) => [...v]);
    // The handle under the pointer now: the canvas is drawn anew between the clicks.
    const hit = document.elementsFromPoint(event.clientX, event.clientY)
      .find((e) => svg.contains(e) && e.classList.contains('vertex') && e.dataset.index !== undefined);
    const index = hit ? hit.dataset.index : undefined;
    if (index !== undefined) {
      vertices.splice(Number(index), 1);
    } else {
      const point = svgPoint(event);
      vertices.splice(nearestEdge(vertices, point, isHatch(c)) + 1, 0, point);
    }
    edit('vertices', { call: state.selected, vertices });
  });
}

export async function setUpSceneEditor() {
  $('new-scene').addEventListener('click', () => {
    let name = $('new-scene-name').value.trim();
    // As for patterns and definitions, the file's extension is added when left out.
    if (name && !/\.json$/i.test(name)) name += '.json';
    if (name) newScene(name);
  });
  for (const which of ['undo', 'redo']) {
    $(`scene-${which}`).addEventListener('click', async () => {
      if (!state.doc) return;
      try {
        show(await post(`/api/scene/${which}`, { doc: state.doc }));
      } catch (error) {
        status(error.message, true);
      }
    });
  }
  $('scene-save').addEventListener('click', async () => {
    try {
      const answer = await saveDocument('/api/scene/save', { doc: state.doc },
        () => openScene(state.info.name, true));
      if (answer) {
        show(answer.state);
        emit('scene-saved', state.info.name);
        loadScenes();
      }
    } catch (error) {
      status(error.message, true);
    }
  });
  $('scene-add-hatch').addEventListener('click', () => {
    state.selected = state.info.calls.length;
    edit('add', { call: 'HatchingDraw' });
  });
  $('scene-add-line').addEventListener('click', () => {
    state.selected = state.info.calls.length;
    edit('add', { call: 'KazariSenDraw' });
  });
  $('scene-preset-apply').addEventListener('click', () => {
    edit('preset', { call: state.selected, preset: $('scene-preset').value });
  });
  $('scene-canvas-apply').addEventListener('click', () => {
    const hex = $('scene-canvas-background').value;
    edit('canvas', {
      width: Number($('scene-canvas-width').value),
      height: Number($('scene-canvas-height').value),
      background: [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)),
    });
  });
  $('scene-png').addEventListener('click', () => download('png'));
  $('scene-svg-download').addEventListener('click', () => download('svg'));
  $('scene-pdf').addEventListener('click', () => download('pdf'));
  $('scene-trace').addEventListener('click', trace);
  setUpCanvas();
  on('saved', () => { if (state.doc && !state.info.readOnly) edit('redraw'); });
  try {
    state.fields = await get('/api/scene/fields');
  } catch (error) {
    status(`Scene fields: ${error.message}`, true);
  }
  render();
  loadScenes();
}
