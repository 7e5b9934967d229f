// The pattern editor: the pattern drawn by the library through its view, shapes selected
// by the library's hit tests, and every change one request named after the library
// operation it performs, answered with the new drawing.
import { post } from './api.js';
import { emit, status } from './bus.js';
import { ask } from './dialog.js';
import { readOnlyNotice, showFlags, showLines } from './panels.js';
import { drawingGroup, svgElement } from './draw.js';
import { saveDocument } from './save.js';

const FULL = 100;          // the view's scale is in percent
const SIDE = 480;          // the drawing's size in pixels
const FIT_SCALE = 380;     // the pattern's square fills most of the drawing
const ZOOM = 1.25;
const MAX_POINTS = 16;     // a shape holds at most 16 points

const state = {
  doc: 0,
  info: null,
  view: { originX: 50, originY: 50, scaleX: FIT_SCALE, scaleY: FIT_SCALE },
  selected: -1,
  adding: null,            // { kind, points: [[x, y], ...], needed }
  drag: null,
  pressed: false,
  pointer: [0, 0],
  busy: false,
  redraws: 0,
};

const $ = (id) => document.getElementById(id);

export function patternState() { return state; }
export function patternModified() { return state.info !== null && state.info.modified; }

function body(extra = {}) {
  return { doc: state.doc, view: state.view, selected: state.selected, ...extra };
}

// Pattern units of a point of the drawing, truncated toward zero as the library does.
function toPattern(x, y) {
  return [Math.trunc((x - state.view.originX) * FULL / state.view.scaleX),
    Math.trunc((y - state.view.originY) * FULL / state.view.scaleY)];
}

function toScreen(x, y) {
  return [Math.trunc(x) * state.view.scaleX / FULL + state.view.originX,
    Math.trunc(y) * state.view.scaleY / FULL + state.view.originY];
}

function eventPoint(event) {
  const box = $('pattern-svg').getBoundingClientRect();
  return [Math.round(event.clientX - box.left), Math.round(event.clientY - box.top)];
}

function guides() {
  const group = svgElement('g', { class: 'guides' });
  const [x0, y0] = toScreen(0, 0);
  const [x1, y1] = toScreen(FULL, FULL);
  group.appendChild(svgElement('rect', { class: 'guide', x: x0, y: y0, width: x1 - x0, height: y1 - y0 }));
  for (const y of [y0, y1]) {
    group.appendChild(svgElement('line', { class: 'guide band', x1: 0, y1: y, x2: SIDE, y2: y }));
  }
  return group;
}

function render() {
  const svg = $('pattern-svg');
  const info = state.info;
  const children = [guides()];
  if (info && info.drawing) children.push(drawingGroup(info.drawing));
  if (state.adding) {
    for (const [x, y] of state.adding.points) {
      const [sx, sy] = toScreen(x, y);
      children.push(svgElement('circle', { cx: sx, cy: sy, r: 4, fill: '#c60' }));
    }
  }
  svg.replaceChildren(...children);
  state.redraws += 1;
  svg.dataset.redraws = String(state.redraws);
  renderPanel();
  renderFlags();
}

function renderFlags() {
  const info = state.info;
  $('pattern-name').textContent = info ? info.name : '';
  if (!info) {
    showFlags($('pattern-flags'), []);
    return;
  }
  showFlags($('pattern-flags'), [
    info.readOnly && ['read-only', 'readonly'],
    info.modified && ['modified', 'modified'],
    info.rounded > 0 && [`${info.rounded} coordinates will be rounded to six digits on saving`, 'modified'],
  ].filter(Boolean));
  const editable = !info.readOnly;
  $('undo').disabled = !editable || !info.canUndo;
  $('redo').disabled = !editable || !info.canRedo;
  $('save-pattern').disabled = !editable;
  $('add-line').disabled = !editable;
  $('add-bezier').disabled = !editable;
  $('delete-shape').disabled = !editable || state.selected < 0;
  showLines($('pattern-findings'), info.findings);
}

function renderPanel() {
  const info = state.info;
  const shape = info && state.selected >= 0 ? info.shapes[state.selected] : null;
  $('shape-none').hidden = shape !== null;
  $('shape-form').hidden = shape === null;
  if (!shape) return;
  $('shape-index').textContent = String(state.selected);
  $('shape-kind').textContent = shape.kind === 'bezier' ? 'Bézier' : shape.kind;
  $('shape-count').textContent = String(shape.pointCount);
  if (document.activeElement !== $('shape-width')) $('shape-width').value = shape.width;
  renderPanelRows(shape);
  const verdict = $('shape-verdict');
  verdict.textContent = shape.verdict;
  verdict.classList.toggle('bad', shape.verdict !== 'valid');
}

function renderPanelRows(shape) {
  const rows = shape.points.map(([x, y], i) => {
    const tr = document.createElement('tr');
    const th = document.createElement('th');
    th.textContent = String(i);
    tr.appendChild(th);
    for (const value of [x, y]) {
      const td = document.createElement('td');
      const input = document.createElement('input');
      input.type = 'number';
      input.step = 'any';
      input.value = String(value);
      td.appendChild(input);
      tr.appendChild(td);
    }
    return tr;
  });
  $('shape-points').tBodies[0].replaceChildren(...rows);
}

function show(info) {
  state.info = info;
  state.doc = info.doc;
  if (info.selected !== undefined) state.selected = info.selected;
  render();
  emit('pattern-changed', info);
}

// Answers are shown in the order their requests were made: an answer that comes after a
// later one is not shown over it.
let sent = 0;
let shown = 0;

async function request(path, extra = {}) {
  const mine = ++sent;
  try {
    const info = await post(path, body(extra));
    if (mine > shown) {
      shown = mine;
      show(info);
    }
    return info;
  } catch (error) {
    status(error.message, true);
    return null;
  }
}

// Before another document takes the editor's place: unsaved changes are given up only
// when the user says so, and the server forgets the document left.
async function leave() {
  if (!state.doc) return true;
  if (patternModified()) {
    const choice = await ask('Unsaved changes',
      `${state.info.name} has unsaved changes. Discard them?`, { ok: 'Discard' });
    if (choice !== 'ok') return false;
  }
  try {
    await post('/api/pattern/close', { doc: state.doc });
  } catch (error) {
    // already forgotten
  }
  state.doc = 0;
  state.info = null;
  render();
  return true;
}

export async function openPattern(name, convert = false) {
  try {
    if (!(await leave())) return;
    state.selected = -1;
    state.adding = null;
    const info = await post('/api/pattern/open', { name, convert, view: state.view });
    show(info);
    noticeFor(info);
    status(`Opened ${name}`);
  } catch (error) {
    status(error.message, true);
  }
}

export async function newPattern(name, replace = false) {
  try {
    if (!(await leave())) return;
    const info = await post('/api/pattern/new', { name, replace, view: state.view });
    state.selected = -1;
    show(info);
    noticeFor(info);
    status(`New pattern ${name}: add shapes, then save`);
  } catch (error) {
    if (error.status === 409 && !replace) {
      const choice = await ask('File exists', `${name} exists. Replace it when you save?`);
      if (choice === 'ok') await newPattern(name, true);
      return;
    }
    status(error.message, true);
  }
}

function noticeFor(info) {
  readOnlyNotice($('pattern-notice'), info, 'convert-pattern', openPattern);
}

// ---- mouse, keys ----

let dragSequence = 0;

// Keeps the pointer's moves coming to the drawing while a button is down; a pointer that
// is no longer down cannot be captured.
function capture(event) {
  try {
    $('pattern-svg').setPointerCapture(event.pointerId);
  } catch (error) {
    // the drag still follows the moves over the drawing
  }
}

async function sendDrag() {
  const drag = state.drag;
  if (!drag || state.busy) return;
  const dx = drag.targetDx - drag.sentDx;
  const dy = drag.targetDy - drag.sentDy;
  if (dx === 0 && dy === 0) return;
  state.busy = true;
  drag.sentDx += dx;
  drag.sentDy += dy;
  const extra = drag.point >= 0
    ? { op: 'MovePoint', index: drag.shape, point: drag.point, dx, dy, group: drag.group }
    : { op: 'TranslateRecord', index: drag.shape, dx, dy, group: drag.group };
  await request('/api/pattern/edit', extra);
  state.busy = false;
  if (state.drag === drag) sendDrag();
}

async function onPointerDown(event) {
  if (!state.doc) return;
  $('pattern-svg').focus();
  const [x, y] = eventPoint(event);
  // The button may come up while the hit test is on its way: a drag starts only while it
  // is still down, and follows the pointer from where it is then.
  state.pressed = true;
  state.pointer = [x, y];
  if (state.adding) {
    state.adding.points.push(toPattern(x, y));
    if (state.adding.points.length >= state.adding.needed) {
      const { kind, points } = state.adding;
      state.adding = null;
      const info = await request('/api/pattern/edit',
        { op: 'AppendRecord', record: { kind, width: 2, points } });
      if (info) {
        state.selected = info.shapes.length - 1;
        await request('/api/pattern/draw');
      }
    } else {
      render();
    }
    return;
  }
  if (event.shiftKey || event.button === 1) {
    state.drag = { pan: true, startX: x, startY: y, origin: { ...state.view } };
    capture(event);
    return;
  }
  let hit;
  try {
    hit = await post('/api/pattern/hit', body({ x, y }));
  } catch (error) {
    status(error.message, true);
    return;
  }
  if (hit.shape !== state.selected) {
    state.selected = hit.shape;
    await request('/api/pattern/draw');
  }
  if (!state.pressed) return;
  if (hit.shape >= 0 && !state.info.readOnly) {
    dragSequence += 1;
    state.drag = {
      shape: hit.shape, point: hit.point, startX: x, startY: y,
      targetDx: 0, targetDy: 0, sentDx: 0, sentDy: 0, group: `drag-${dragSequence}`,
    };
    capture(event);
    follow(state.drag, ...state.pointer);
    sendDrag();
  } else if (hit.shape < 0) {
    state.drag = { pan: true, startX: x, startY: y, origin: { ...state.view } };
    capture(event);
  }
}

function follow(drag, x, y) {
  drag.targetDx = Math.trunc((x - drag.startX) * FULL / state.view.scaleX);
  drag.targetDy = Math.trunc((y - drag.startY) * FULL / state.view.scaleY);
}

function onPointerMove(event) {
  const drag = state.drag;
  const [x, y] = eventPoint(event);
  state.pointer = [x, y];
  if (!drag) return;
  if (drag.pan) {
    state.view = { ...state.view, originX: drag.origin.originX + x - drag.startX,
      originY: drag.origin.originY + y - drag.startY };
    render();
    return;
  }
  follow(drag, x, y);
  sendDrag();
}

async function onPointerUp(event) {
  state.pressed = false;
  const drag = state.drag;
  if (!drag) return;
  const [x, y] = eventPoint(event);
  if (drag.pan) {
    state.drag = null;
    await request('/api/pattern/draw');
    return;
  }
  follow(drag, x, y);
  // Let the last whole step of the drag arrive before the drag ends.
  while (state.busy) await new Promise((resolve) => setTimeout(resolve, 5));
  await sendDrag();
  while (state.busy) await new Promise((resolve) => setTimeout(resolve, 5));
  state.drag = null;
}

async function onKey(event) {
  if (!state.doc || !state.info) return;
  const ctrl = event.ctrlKey || event.metaKey;
  if (ctrl && event.key.toLowerCase() === 'z') {
    event.preventDefault();
    await undo(event.shiftKey ? 'redo' : 'undo');
    return;
  }
  if (ctrl && event.key.toLowerCase() === 'y') {
    event.preventDefault();
    await undo('redo');
    return;
  }
  if (state.selected < 0 || state.info.readOnly) return;
  const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  if (steps[event.key]) {
    event.preventDefault();
    const [dx, dy] = steps[event.key].map((v) => v * (event.shiftKey ? 10 : 1));
    await request('/api/pattern/edit', { op: 'TranslateRecord', index: state.selected, dx, dy });
  } else if (event.key === 'Delete' || event.key === 'Backspace') {
    event.preventDefault();
    await removeSelected();
  } else if (event.key === 'Escape') {
    state.adding = null;
    render();
  }
}

async function removeSelected() {
  if (state.selected < 0) return;
  const index = state.selected;
  state.selected = -1;
  await request('/api/pattern/edit', { op: 'RemoveRecord', index });
}

async function undo(which) {
  if (!state.info) return;
  if (which === 'undo' && !state.info.canUndo) return;
  if (which === 'redo' && !state.info.canRedo) return;
  await request(`/api/pattern/${which}`);
}

function zoom(factor) {
  const centre = SIDE / 2;
  const v = state.view;
  const scaleX = Math.max(1, Math.round(v.scaleX * factor));
  const scaleY = Math.max(1, Math.round(v.scaleY * factor));
  state.view = {
    originX: Math.round(centre - (centre - v.originX) * scaleX / v.scaleX),
    originY: Math.round(centre - (centre - v.originY) * scaleY / v.scaleY),
    scaleX, scaleY,
  };
  if (state.doc) request('/api/pattern/draw'); else render();
}

function panelPoints() {
  return [...$('shape-points').tBodies[0].rows].map((row) =>
    [...row.querySelectorAll('input')].map((input) => Number(input.value)));
}

// The panel's rows as they are typed, before they are applied.
function setPanelPoints(points) {
  const shape = state.info.shapes[state.selected];
  renderPanelRows({ ...shape, points });
}

function changePointCount(delta) {
  const points = panelPoints();
  if (delta > 0 && points.length < MAX_POINTS) points.push([...(points[points.length - 1] || [0, 0])]);
  if (delta < 0 && points.length > 0) points.pop();
  setPanelPoints(points);
  $('shape-count').textContent = `${points.length} (not applied yet)`;
}

async function applyPanel(event) {
  event.preventDefault();
  const shape = state.info.shapes[state.selected];
  const points = panelPoints();
  const width = Number($('shape-width').value);
  if (!Number.isInteger(width) || points.some((p) => p.some((v) => !Number.isFinite(v)))) {
    status('The width must be a whole number and the points numbers', true);
    return;
  }
  const mine = ++sent;
  try {
    const info = await post('/api/pattern/edit', body(
      { op: 'ReplaceRecord', index: state.selected, record: { kind: shape.kind, width, points } }));
    if (mine > shown) {
      shown = mine;
      show(info);
    }
  } catch (error) {
    // The library's verdict on the record, in words; the shape is left as it was.
    const verdict = $('shape-verdict');
    verdict.textContent = error.message;
    verdict.classList.add('bad');
    status(error.message, true);
  }
}

export async function savePattern() {
  if (!state.info) return;
  const note = state.info.rounded > 0
    ? `\n${state.info.rounded} coordinates will be rounded to six significant digits.` : '';
  try {
    const answer = await saveDocument('/api/pattern/save', body(), () => request('/api/pattern/reload'), note);
    if (answer) {
      show(answer.state);
      emit('saved', state.info.name);
    }
  } catch (error) {
    status(error.message, true);
  }
}

function startAdding(kind) {
  state.adding = { kind, points: [], needed: kind === 'line' ? 2 : 4 };
  status(`Click ${state.adding.needed} points for the new ${kind === 'line' ? 'line' : 'Bézier'}; Escape cancels`);
  render();
}

export function setUpPatternEditor() {
  const svg = $('pattern-svg');
  svg.addEventListener('pointerdown', onPointerDown);
  svg.addEventListener('pointermove', onPointerMove);
  svg.addEventListener('pointerup', onPointerUp);
  svg.addEventListener('pointercancel', onPointerUp);
  svg.addEventListener('keydown', onKey);
  svg.addEventListener('wheel', (event) => {
    event.preventDefault();
    zoom(event.deltaY < 0 ? ZOOM : 1 / ZOOM);
  }, { passive: false });
  $('undo').addEventListener('click', () => undo('undo'));
  $('redo').addEventListener('click', () => undo('redo'));
  $('save-pattern').addEventListener('click', savePattern);
  $('add-line').addEventListener('click', () => startAdding('line'));
  $('add-bezier').addEventListener('click', () => startAdding('bezier'));
  $('delete-shape').addEventListener('click', removeSelected);
  $('zoom-in').addEventListener('click', () => zoom(ZOOM));
  $('zoom-out').addEventListener('click', () => zoom(1 / ZOOM));
  $('zoom-fit').addEventListener('click', () => {
    state.view = { originX: 50, originY: 50, scaleX: FIT_SCALE, scaleY: FIT_SCALE };
    if (state.doc) request('/api/pattern/draw'); else render();
  });
  $('shape-form').addEventListener('submit', applyPanel);
  $('point-add').addEventListener('click', () => changePointCount(1));
  $('point-remove').addEventListener('click', () => changePointCount(-1));
  render();
}
