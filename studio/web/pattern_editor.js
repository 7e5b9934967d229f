// The pattern editor: the pattern drawn by the library through its view, shapes selected
// by the library's hit tests, and every change one request named after the library
// operation it performs, answered with the new drawing. A change of several shapes is
// several requests of one group, which the server keeps as one undo step.
import { undoKept } from './undo_steps.js';
import { post } from './api.js';
import { clearError, emit, on, status } from './bus.js';
import { ask, dialogInput } from './dialog.js';
import { readOnlyNotice, showFlags, showLines } from './panels.js';
import { drawingGroup, layered, pointerIn, svgElement } from './draw.js';
import { saveDocument } from './save.js';
import { registerPane } from './shortcuts.js';
import * as ops from './shape_ops.js';
import * as nodes from './nodes.js';
import { fillSeamChoices, seamPatterns, setSeamDefinitions } from './seams.js';
import { cancelPen, finishPen, penActive, penDown, penMove, penOverlay, penUp, setUpPen, startPen } from './pen.js';
import { CURVE_KEYS, curveOverlays, refreshCurveTools, setUpCurveTools, turnDown, turnMove, turnUp } from './curve_tools.js';

const FULL = 100;          // the view's scale is in percent
const SIDE = 480;          // the drawing's own size (its viewBox) before it is sized to its box
const FIT_SHARE = 380 / 480; // the pattern's square fills most of the drawing's shorter side
// The drawing's own size: its box's in screen pixels, so the library draws at the
// screen's scale; the view's origin is in these pixels.
const size = { width: SIDE, height: SIDE };
const ZOOM = 1.25;
const MAX_SCALE = 100000;
const SNAP_REACH = 8;      // drawing pixels within which a point or an edge catches
const BAND_MINIMUM = 3;    // a rubber band smaller than this is a click
const DUPLICATE_OFFSET = 5;

const state = {
  doc: 0,
  info: null,
  answers: 0,              // the answers shown (the drawing's layer is made anew for each)
  drawnScaleX: 100,        // the x scale of the view the answer shown was drawn in
  view: fitView(),
  selected: -1,            // the shape the library highlights, with its points
  selection: [],           // every selected shape, the highlighted one among them
  node: -1,                // the chosen node of the highlighted curve (its point index)
  adding: null,            // { kind, points: [[x, y], ...], needed }
  drag: null,
  band: null,              // the rubber band: { x0, y0, x1, y1, add } in drawing pixels
  pressed: false,
  space: false,            // Space held: a drag pans
  pointer: null,           // the pointer in pattern units, as it lands (snapped)
  busy: false,
  redraws: 0,
  grid: { show: true, step: 10, snap: false, points: true, edges: true, seams: false },
};

// Shapes copied, kept while other patterns are opened so they can be pasted there.
let clipboard = [];

const $ = (id) => document.getElementById(id);

export function patternState() { return state; }
export function patternModified() { return state.info !== null && state.info.modified; }

function body(extra = {}) {
  const beside = state.grid.seams && state.info ? seamPatterns(state.info) : null;
  return { doc: state.doc, view: state.view, selected: state.selected, ...(beside ? { beside } : {}), ...extra };
}

function editable() { return state.info !== null && !state.info.readOnly; }

// Pattern units of a point of the drawing (not rounded).
function toPattern(x, y) {
  return [(x - state.view.originX) * FULL / state.view.scaleX,
    (y - state.view.originY) * FULL / state.view.scaleY];
}

function toScreen(x, y) {
  return [x * state.view.scaleX / FULL + state.view.originX,
    y * state.view.scaleY / FULL + state.view.originY];
}

function eventPoint(event) {
  return pointerIn($('pattern-svg'), event);
}

// Where a pointer at drawing point (x, y) lands in pattern units, by the grid's settings;
// `except` are shapes whose points do not catch (those being moved).
function landing(x, y, except = []) {
  const grid = state.grid;
  const points = [];
  if (grid.points && state.info) {
    state.info.shapes.forEach((shape, i) => {
      if (!except.includes(i)) points.push(...shape.points);
    });
  }
  const reach = SNAP_REACH * FULL / state.view.scaleX;
  return ops.snapPoint(toPattern(x, y), {
    grid: grid.snap ? grid.step : 0, points, edges: grid.edges, reach,
  });
}

// ---- drawing ----

function gridLines() {
  const group = svgElement('g', { class: 'grid' });
  const step = state.grid.step;
  if (!state.grid.show || !(step > 0)) return group;
  const [left, top] = toPattern(0, 0);
  const [right, bottom] = toPattern(size.width, size.height);
  // Not more lines than pixels: a fine grid far out is left undrawn.
  if ((right - left) / step > size.width / 4) return group;
  for (let x = Math.ceil(left / step) * step; x <= right; x += step) {
    const [sx] = toScreen(x, 0);
    group.appendChild(svgElement('line', { x1: sx, y1: 0, x2: sx, y2: size.height }));
  }
  for (let y = Math.ceil(top / step) * step; y <= bottom; y += step) {
    const [, sy] = toScreen(0, y);
    group.appendChild(svgElement('line', { x1: 0, y1: sy, x2: size.width, y2: sy }));
  }
  return group;
}

function guides() {
  const group = svgElement('g', { class: 'guides' });
  const [x0, y0] = toScreen(0, 0);
  const [x1, y1] = toScreen(FULL, FULL);
  const [, middle] = toScreen(0, FULL / 2);
  group.appendChild(svgElement('rect', { class: 'guide', x: x0, y: y0, width: x1 - x0, height: y1 - y0 }));
  for (const y of [y0, y1]) {
    group.appendChild(svgElement('line', { class: 'guide band', x1: 0, y1: y, x2: size.width, y2: y }));
  }
  group.appendChild(svgElement('line', { class: 'guide middle', x1: 0, y1: middle, x2: size.width, y2: middle }));
  return group;
}

// The other selected shapes (the library highlights one): a box around their points.
function selectionBoxes() {
  const group = svgElement('g', { class: 'selection' });
  if (!state.info) return group;
  for (const i of state.selection) {
    const shape = state.info.shapes[i];
    if (i === state.selected || !shape) continue;
    const box = ops.bounds([shape]);
    if (!box) continue;
    const [x0, y0] = toScreen(box.minX, box.minY);
    const [x1, y1] = toScreen(box.maxX, box.maxY);
    group.appendChild(svgElement('rect', {
      class: 'selected-box', x: x0 - 4, y: y0 - 4, width: x1 - x0 + 8, height: y1 - y0 + 8,
    }));
  }
  return group;
}

let paint = null;   // the drawing's layers: the grid, the library's drawing, the marks over it

function render() {
  const svg = $('pattern-svg');
  const info = state.info;
  paint = paint || layered(svg, ['back', 'drawing', 'over']);
  paint('back', `${viewKey()} ${JSON.stringify(state.grid)}`, () => [gridLines(), guides()]);
  // The units beside are the files on disk, except this page's own unsaved patterns.
  const unsaved = info && info.beside && state.grid.seams ? info.beside.unsaved || [] : [];
  $('seam-unsaved').textContent = unsaved.map((name) => `drawn with your unsaved ${name}`).join('; ');
  $('seam-unsaved').hidden = unsaved.length === 0;
  // Made anew with each answer (the seams are placed in the answer's view).
  paint('drawing', info ? `${state.answers} ${state.grid.seams}` : '', () => {
    const drawn = [];
    if (info && info.beside && state.grid.seams) {
      // Along a straight line the next unit starts where this one ends: the library's
      // drawings of the units before and after this one, faded, show where shapes meet.
      for (const [side, key] of [[-1, 'before'], [1, 'after']]) {
        if (!info.beside[key]) continue;
        const seam = drawingGroup(info.beside[key]);
        seam.setAttribute('class', 'seam');
        seam.dataset.side = key;
        seam.setAttribute('transform', `translate(${side * state.drawnScaleX} 0)`);
        drawn.push(seam);
      }
    }
    if (info && info.drawing) drawn.push(drawingGroup(info.drawing));
    return drawn;
  });
  const children = [selectionBoxes(), ...curveOverlays(), ...penOverlay()];
  if (state.adding) {
    const points = state.adding.points.map(([x, y]) => toScreen(x, y));
    if (points.length > 1) {
      children.push(svgElement('polyline', { class: 'adding-line', points: points.map((p) => p.join(',')).join(' ') }));
    }
    for (const [sx, sy] of points) {
      children.push(svgElement('circle', { class: 'adding-point', cx: sx, cy: sy, r: 4 }));
    }
  }
  if (state.pointer && (state.adding || state.drag)) {
    const [sx, sy] = toScreen(...state.pointer);
    children.push(svgElement('path', { class: 'snap-mark', d: `M${sx - 6} ${sy}h12M${sx} ${sy - 6}v12` }));
  }
  if (state.band) {
    const { x0, y0, x1, y1 } = state.band;
    children.push(svgElement('rect', {
      class: 'rubber-band', x: Math.min(x0, x1), y: Math.min(y0, y1),
      width: Math.abs(x1 - x0), height: Math.abs(y1 - y0),
    }));
  }
  paint('over', null, () => children);
  state.redraws += 1;
  svg.dataset.redraws = String(state.redraws);
  svg.dataset.selection = state.selection.join(',');
  svg.dataset.doc = String(state.doc);
  const v = state.view;
  svg.dataset.view = [v.originX, v.originY, v.scaleX, v.scaleY].join(',');
  // While a drag goes on only the drawing follows it (the page's layout is left alone, so
  // that the frame is soon painted); the panel and the buttons follow when it ends.
  if (state.drag && !state.drag.pan) return;
  renderPanel();
  renderFlags();
}

function renderFlags() {
  const info = state.info;
  $('pattern-name').textContent = info ? info.name : '';
  if (!info) {
    showFlags($('pattern-flags'), []);
  } else {
    showFlags($('pattern-flags'), [
      info.readOnly && ['read-only', 'readonly'],
      info.modified && ['modified', 'modified'],
      info.rounded > 0 && [`${info.rounded} coordinates will be rounded to six digits on saving`, 'modified'],
    ].filter(Boolean));
  }
  const can = editable();
  const some = can && state.selection.length > 0;
  const one = can && state.selection.length === 1 ? info.shapes[state.selection[0]] : null;
  $('undo').disabled = !can || !info.canUndo;
  $('undo').title = undoKept(info, 'Ctrl+Z');
  $('redo').disabled = !can || !info.canRedo;
  $('save-pattern').disabled = !can;
  $('save-pattern-as').disabled = !can;
  $('add-line').disabled = !can;
  $('add-bezier').disabled = !can;
  $('delete-shape').disabled = !some;
  for (const id of ['copy-shapes', 'duplicate-shapes', 'flip-along', 'flip-across', 'rotate-cw',
    'rotate-ccw', 'scale-shapes', 'raise-shape', 'lower-shape']) {
    $(id).disabled = !some;
  }
  $('copy-shapes').disabled = !(info && state.selection.length > 0);
  $('paste-shapes').disabled = !can || clipboard.length === 0;
  $('convert-kind').disabled = !one || !['line', 'bezier'].includes(one.kind);
  $('convert-kind').textContent = one && one.kind === 'bezier' ? 'To line' : 'To Bézier';
  if (info) showLines($('pattern-findings'), info.findings);
  showScaleCentre();
  refreshCurveTools();
}

// Scaling is about the middle of the selection's box unless another point is typed.
let scaleFor = '';

function showScaleCentre() {
  const key = `${state.doc}:${state.selection.join(',')}`;
  if (key === scaleFor || !state.info) return;
  scaleFor = key;
  const box = ops.bounds(selectedShapes());
  if (!box) return;
  const [cx, cy] = ops.centre(box);
  $('scale-x').value = String(Math.round(cx * 1000) / 1000);
  $('scale-y').value = String(Math.round(cy * 1000) / 1000);
}

// What the point rows show now: the panel is drawn again with every answer and every redraw
// of the view, and rows made anew would take away what the user is typing into one.
let shownRows = '';

function renderPanel() {
  const info = state.info;
  const count = state.selection.length;
  const shape = info && count === 1 && state.selected >= 0 ? info.shapes[state.selected] : null;
  $('shape-none').hidden = shape !== null;
  $('shape-none').textContent = count > 1
    ? `${count} shapes selected: ${state.selection.join(', ')}`
    : 'Click a shape to select it; Shift+click or drag a box to select several.';
  $('shape-form').hidden = shape === null;
  if (!shape) {
    shownRows = '';
    return;
  }
  $('shape-index').textContent = String(state.selected);
  $('shape-kind').textContent = shape.kind === 'bezier' ? 'Bézier' : shape.kind;
  $('shape-count').textContent = String(shape.pointCount);
  if (document.activeElement !== $('shape-width')) $('shape-width').value = shape.width;
  renderPanelRows(shape);
  const bezier = shape.kind === 'bezier';
  $('point-add').hidden = !bezier;
  $('point-remove').hidden = !bezier;
  $('point-add').disabled = !editable() || !ops.canAddSegment(shape);
  $('point-remove').disabled = !editable() || !ops.canRemoveSegment(shape);
  const verdict = $('shape-verdict');
  verdict.textContent = shape.verdict;
  verdict.classList.toggle('bad', shape.verdict !== 'valid');
}

function renderPanelRows(shape) {
  const key = `${state.selected} ${JSON.stringify(shape.points)}`;
  if (key === shownRows && $('shape-points').tBodies[0].rows.length === shape.points.length) return;
  shownRows = key;
  const rows = shape.points.map(([x, y], i) => {
    const tr = document.createElement('tr');
    const th = document.createElement('th');
    th.textContent = String(i);
    tr.appendChild(th);
    for (const [value, axis] of [[x, 'x'], [y, 'y']]) {
      const td = document.createElement('td');
      const input = document.createElement('input');
      input.type = 'number';
      input.step = 'any';
      input.required = true;
      input.value = String(value);
      input.setAttribute('aria-label', `point ${i} ${axis}`);
      td.appendChild(input);
      tr.appendChild(td);
    }
    return tr;
  });
  $('shape-points').tBodies[0].replaceChildren(...rows);
}

function showReadout() {
  const readout = $('pointer-readout');
  readout.textContent = state.pointer
    ? `x ${state.pointer[0]}, y ${state.pointer[1]}${state.snappedTo ? ` (${state.snappedTo})` : ''}`
    : '';
}

function viewKey() {
  const v = state.view;
  return [v.originX, v.originY, v.scaleX, v.scaleY].join(',');
}

// `asked`: the view the library drew the answer's drawing in (a test waits for it).
function show(info, asked = '') {
  if (asked) $('pattern-svg').dataset.drawnView = asked;
  // The units beside are placed a unit's length of the view they were drawn in, which a
  // zoom since the request has left behind until its own answer comes.
  state.drawnScaleX = asked ? Number(asked.split(',')[2]) : state.view.scaleX;
  const named = !state.info || state.info.name !== info.name;
  state.info = info;
  state.answers += 1;
  state.doc = info.doc;
  if (named) fillSeamChoices(state.info);
  if (info.selected !== undefined) state.selected = info.selected;
  const count = info.shapes.length;
  state.selection = state.selection.filter((i) => i < count);
  if (state.selected >= 0 && !state.selection.includes(state.selected)) state.selection = [state.selected];
  render();
  // A drag's steps are not drawn along the line one by one (each preview would hold up the
  // library's next edit): once, when the drag ends.
  if (!state.drag || state.drag.pan) emit('pattern-changed', info);
}

// Answers are shown in the order their requests were made: an answer that comes after a
// later one is not shown over it.
let sent = 0;
let shown = 0;

async function request(path, extra = {}) {
  const mine = ++sent;
  const asked = viewKey();
  try {
    const info = await post(path, body(extra));
    if (mine > shown) {
      shown = mine;
      show(info, asked);
    }
    clearError();
    return info;
  } catch (error) {
    status(error.message, true);
    return null;
  }
}

// Several changes as one undo step: the requests of one group, in order; stops at the
// first the library refuses (the step then holds the changes made before it).
let groupSequence = 0;

async function editGroup(changes) {
  const group = `ops-${++groupSequence}`;
  let info = state.info;
  for (const change of changes) {
    info = await request('/api/pattern/edit', { ...change, group });
    if (!info) return null;
  }
  return info;
}

function select(indices, primary = indices.length > 0 ? indices[indices.length - 1] : -1) {
  state.selection = [...new Set(indices)];
  state.selected = primary;
  state.node = -1;
}

async function redraw() {
  if (state.doc) await request('/api/pattern/draw'); else render();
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

// `recover`: the studio's kept changes of the file to open it with (studio/web/recovery.js).
export async function openPattern(name, convert = false, recover = undefined) {
  try {
    if (!(await leave())) return;
    select([]);
    state.adding = null;
    const asked = viewKey();
    const info = await post('/api/pattern/open', { name, convert, view: state.view, recover });
    show(info, asked);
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
    select([]);
    state.adding = null;
    show(info);
    noticeFor(info);
    status(`New pattern ${name}: add shapes (L a line, B a Bézier), then save`);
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

// ---- mouse ----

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
  const movedAt = drag.movedAt;
  if (drag.from) {
    // A curve's point, with the handles its node's kind takes along: the whole shape anew.
    const points = nodes.dragged(drag.from.points, drag.point, drag.sentDx, drag.sentDy, drag.kind);
    await request('/api/pattern/edit',
      { op: 'ReplaceRecord', index: drag.shape, record: ops.record(drag.from, points), group: drag.group });
  } else if (drag.point >= 0) {
    await request('/api/pattern/edit',
      { op: 'MovePoint', index: drag.shape, point: drag.point, dx, dy, group: drag.group });
  } else {
    for (const index of drag.shapes) {
      if (!(await request('/api/pattern/edit', { op: 'TranslateRecord', index, dx, dy, group: drag.group }))) break;
    }
  }
  // The time of the newest pointer move the drawing now shows (the drag benchmark reads it).
  $('pattern-svg').dataset.drawnMove = String(movedAt);
  state.busy = false;
  if (state.drag === drag) sendDrag();
}

function startPan(x, y, event) {
  state.drag = { pan: true, startX: x, startY: y, origin: { ...state.view } };
  capture(event);
}

// The point of a shape nearest to a pattern point: what a moved shape snaps by.
function nearestPoint(shape, [x, y]) {
  let best = shape.points[0] || [x, y];
  for (const p of shape.points) {
    if (Math.hypot(p[0] - x, p[1] - y) < Math.hypot(best[0] - x, best[1] - y)) best = p;
  }
  return best;
}

async function addPoint(x, y) {
  const adding = state.adding;
  const { point } = landing(x, y);
  adding.points.push(point);
  if (adding.points.length < adding.needed) {
    status(`Point ${adding.points.length} of ${adding.needed} at (${point.join(', ')}); `
      + `click ${adding.needed - adding.points.length} more, Escape cancels`);
    render();
    return;
  }
  const { kind, points } = adding;
  state.adding = null;
  const info = await request('/api/pattern/edit', { op: 'AppendRecord', record: { kind, width: 2, points } });
  if (info) {
    select([info.shapes.length - 1]);
    await request('/api/pattern/draw');
    status(`Added a ${kind === 'line' ? 'line' : 'Bézier'} as shape ${info.shapes.length - 1}`);
  } else {
    render();
  }
}

async function onPointerDown(event) {
  if (!state.doc) return;
  $('pattern-svg').focus({ preventScroll: true });
  const [x, y] = eventPoint(event);
  // The button may come up while the hit test is on its way: a drag starts only while it
  // is still down, and follows the pointer from where it is then. The drawing's
  // data-pressed says what the press became ("drag" or "band", "" until then).
  $('pattern-svg').dataset.pressed = '';
  state.pressed = true;
  state.last = [x, y];
  if (event.button === 1 || state.space || event.altKey) {
    event.preventDefault();
    startPan(x, y, event);
    return;
  }
  if (event.button !== 0 || penDown(x, y, event)) return;
  if (state.adding) {
    await addPoint(x, y);
    return;
  }
  if (turnDown(x, y, event)) return;
  let hit;
  try {
    hit = await post('/api/pattern/hit', body({ x: Math.round(x), y: Math.round(y) }));
  } catch (error) {
    status(error.message, true);
    return;
  }
  if (hit.shape < 0) {
    if (!state.pressed) {
      if (!event.shiftKey && state.selection.length > 0) {
        select([]);
        await redraw();
      }
      return;
    }
    state.band = { x0: x, y0: y, x1: state.last[0], y1: state.last[1], add: event.shiftKey };
    $('pattern-svg').dataset.pressed = 'band';
    capture(event);
    render();
    return;
  }
  if (event.shiftKey) {
    // Shift+click adds a shape to the selection, or takes it out.
    const without = state.selection.filter((i) => i !== hit.shape);
    if (without.length < state.selection.length) select(without);
    else select([...state.selection, hit.shape], hit.shape);
    await redraw();
    return;
  }
  const grabbedSelection = state.selection.includes(hit.shape) && hit.point < 0;
  if (!grabbedSelection) select([hit.shape]);
  if (hit.point >= 0) state.node = nodes.nodeOf(hit.point);
  if (hit.shape !== state.selected || !grabbedSelection) {
    state.selected = hit.shape;
    await redraw();
  }
  if (!state.pressed || !editable()) return;
  const shape = state.info.shapes[hit.shape];
  if (!shape) return;
  const at = toPattern(x, y);
  const moving = hit.point >= 0 ? [hit.shape] : [...state.selection];
  const curve = hit.point >= 0 && nodes.isBezier(shape);
  dragSequence += 1;
  state.drag = {
    shape: hit.shape,
    point: hit.point,
    shapes: moving,
    anchor: hit.point >= 0 ? shape.points[hit.point] : nearestPoint(shape, at),
    start: at,
    targetDx: 0, targetDy: 0, sentDx: 0, sentDy: 0, group: `drag-${dragSequence}`,
    movedAt: event.timeStamp,
    from: curve ? ops.record(shape) : null,
    kind: curve ? nodes.kindOf(state.doc, hit.shape, shape, nodes.nodeOf(hit.point)) : null,
  };
  $('pattern-svg').dataset.pressed = 'drag';
  capture(event);
  follow(state.drag, ...state.last);
  sendDrag();
}

// The drag's whole move so far: the grabbed point (the dragged point, or the moved
// shape's point nearest to where it was grabbed) follows the pointer and lands where the
// grid's settings put it; the moves are whole units, as the library moves by.
function follow(drag, x, y) {
  const [px, py] = toPattern(x, y);
  const [ax, ay] = drag.anchor;
  const free = [ax + px - drag.start[0], ay + py - drag.start[1]];
  const { point, to } = landing(...toScreen(...free), drag.shapes);
  state.pointer = point;
  state.snappedTo = to;
  drag.targetDx = Math.round(point[0] - ax);
  drag.targetDy = Math.round(point[1] - ay);
}

function onPointerMove(event) {
  const [x, y] = eventPoint(event);
  state.last = [x, y];
  const drag = state.drag;
  if (penMove(x, y) || turnMove(x, y, event)) return;
  if (state.band) {
    state.band.x1 = x;
    state.band.y1 = y;
    render();
    return;
  }
  if (!drag) {
    if (!state.doc) return;
    const { point, to } = landing(x, y);
    state.pointer = point;
    state.snappedTo = to;
    showReadout();
    if (state.adding) render();
    return;
  }
  if (drag.pan) {
    state.view = { ...state.view, originX: Math.round(drag.origin.originX + x - drag.startX),
      originY: Math.round(drag.origin.originY + y - drag.startY) };
    render();
    return;
  }
  follow(drag, x, y);
  drag.movedAt = event.timeStamp;
  showReadout();
  sendDrag();
}

// A drag's move as soon as the pointer reports it: the browser's pointermove waits for
// the next frame, so the request would leave up to a frame late and its answer be painted
// a frame later still. Where the browser has pointerrawupdate the drag's edit leaves at
// once; the pointermove that follows finds it sent.
function onRawMove(event) {
  const drag = state.drag;
  if (!drag || drag.pan || state.band) return;
  const [x, y] = eventPoint(event);
  state.last = [x, y];
  follow(drag, x, y);
  drag.movedAt = event.timeStamp;
  sendDrag();
}

function inBand(shape, band) {
  const [x0, y0] = toPattern(Math.min(band.x0, band.x1), Math.min(band.y0, band.y1));
  const [x1, y1] = toPattern(Math.max(band.x0, band.x1), Math.max(band.y0, band.y1));
  return shape.points.length > 0
    && shape.points.every(([x, y]) => x >= x0 && x <= x1 && y >= y0 && y <= y1);
}

async function onPointerUp(event) {
  state.pressed = false;
  if (penUp() || (await turnUp(...eventPoint(event), event))) return;
  if (state.band) {
    const band = state.band;
    state.band = null;
    const small = Math.abs(band.x1 - band.x0) < BAND_MINIMUM && Math.abs(band.y1 - band.y0) < BAND_MINIMUM;
    const inside = small ? [] : state.info.shapes.map((s, i) => (inBand(s, band) ? i : -1)).filter((i) => i >= 0);
    select(band.add ? [...state.selection, ...inside] : inside);
    await redraw();
    if (!small) status(`${state.selection.length} shapes selected`);
    return;
  }
  const drag = state.drag;
  if (!drag) return;
  const [x, y] = eventPoint(event);
  if (drag.pan) {
    state.drag = null;
    await redraw();
    return;
  }
  follow(drag, x, y);
  // Let the last whole step of the drag arrive before the drag ends.
  while (state.busy) await new Promise((resolve) => setTimeout(resolve, 5));
  await sendDrag();
  while (state.busy) await new Promise((resolve) => setTimeout(resolve, 5));
  state.drag = null;
  // The node keeps its kind with the points the drag left it.
  const node = nodes.nodeOf(drag.point);
  if (drag.kind && state.info.shapes[drag.shape]) nodes.keepKind(state.doc, drag.shape, state.info.shapes[drag.shape].points, node, drag.kind);
  render();
  emit('pattern-changed', state.info);
}

// The wheel zooms about the pointer: the pattern point under it stays under it.
function onWheel(event) {
  event.preventDefault();
  const [x, y] = eventPoint(event);
  zoom(event.deltaY < 0 ? ZOOM : 1 / ZOOM, [x, y]);
}

function zoom(factor, [cx, cy] = [size.width / 2, size.height / 2]) {
  const v = state.view;
  const scaleX = Math.min(MAX_SCALE, Math.max(1, Math.round(v.scaleX * factor)));
  const scaleY = Math.min(MAX_SCALE, Math.max(1, Math.round(v.scaleY * factor)));
  state.view = {
    originX: Math.round(cx - (cx - v.originX) * scaleX / v.scaleX),
    originY: Math.round(cy - (cy - v.originY) * scaleY / v.scaleY),
    scaleX, scaleY,
  };
  redraw();
}

// ---- operations on the selection ----

function selectedShapes() {
  return state.selection.map((i) => state.info.shapes[i]).filter(Boolean);
}

async function removeSelected() {
  if (!editable() || state.selection.length === 0) return;
  const indices = [...state.selection].sort((a, b) => b - a);
  select([]);
  const info = await editGroup(indices.map((index) => ({ op: 'RemoveRecord', index })));
  if (info) status(indices.length === 1 ? `Deleted shape ${indices[0]}` : `Deleted ${indices.length} shapes`);
}

function copySelected() {
  if (!state.info || state.selection.length === 0) return;
  clipboard = [...state.selection].sort((a, b) => a - b)
    .map((i) => ops.record(state.info.shapes[i]));
  status(clipboard.length === 1 ? 'Copied 1 shape' : `Copied ${clipboard.length} shapes`);
  renderFlags();
}

async function appendShapes(shapes, what) {
  if (!editable() || shapes.length === 0) return;
  const first = state.info.shapes.length;
  const info = await editGroup(shapes.map((record) => ({ op: 'AppendRecord', record })));
  if (!info) return;
  const added = shapes.map((_, k) => first + k);
  select(added);
  await request('/api/pattern/draw');
  status(`${what} ${added.length === 1 ? `shape ${added[0]}` : `shapes ${added[0]} to ${added[added.length - 1]}`}`);
}

function pasteShapes() { return appendShapes(clipboard, 'Pasted as'); }

function duplicateSelected() {
  const step = state.grid.snap && state.grid.step > 0 ? state.grid.step : DUPLICATE_OFFSET;
  const shapes = [...state.selection].sort((a, b) => a - b)
    .map((i) => ops.translate(state.info.shapes[i], step, step));
  return appendShapes(shapes, 'Duplicated as');
}

// Every selected shape replaced by what `change` makes of it; the box around the whole
// selection is the centre of flips and turns.
async function replaceSelected(change, what) {
  if (!editable() || state.selection.length === 0) return;
  const box = ops.bounds(selectedShapes());
  if (!box) return;
  const info = await editGroup(state.selection.map((index) => ({
    op: 'ReplaceRecord', index, record: change(state.info.shapes[index], box),
  })));
  if (info) status(`${what}: ${state.selection.length === 1 ? `shape ${state.selection[0]}` : `${state.selection.length} shapes`}`);
}

async function scaleSelected() {
  const factor = Number($('scale-factor').value) / 100;
  const about = [Number($('scale-x').value), Number($('scale-y').value)];
  if (!(factor > 0) || !about.every(Number.isFinite)) {
    status('Scaling needs a factor above 0 % and a point', true);
    return;
  }
  await replaceSelected((shape) => ops.scaleAbout(shape, factor, about),
    `Scaled by ${$('scale-factor').value} % about (${about.join(', ')})`);
}

// Raise: one place later in the list (drawn after, over the next shape); lower: one
// place earlier. Two records change places by two ReplaceRecords.
async function reorder(step) {
  if (!editable() || state.selection.length === 0) return;
  const shapes = state.info.shapes;
  const order = [...state.selection].sort((a, b) => (step > 0 ? b - a : a - b));
  const taken = new Set();
  const changes = [];
  const now = shapes.map((s) => ops.record(s));
  const moved = [];
  for (const i of order) {
    const j = i + step;
    if (j < 0 || j >= shapes.length || taken.has(j)) {
      taken.add(i);
      moved.push(i);
      continue;
    }
    [now[i], now[j]] = [now[j], now[i]];
    changes.push({ op: 'ReplaceRecord', index: i, record: now[i] },
      { op: 'ReplaceRecord', index: j, record: now[j] });
    taken.add(j);
    moved.push(j);
  }
  if (changes.length === 0) {
    status(step > 0 ? 'Already the last shape drawn' : 'Already the first shape drawn');
    return;
  }
  select(moved, state.selected + (moved.includes(state.selected + step) ? step : 0));
  const info = await editGroup(changes);
  if (info) status(step > 0 ? 'Raised (drawn later)' : 'Lowered (drawn earlier)');
}

async function nudge(dx, dy) {
  if (!editable() || state.selection.length === 0) return;
  await editGroup(state.selection.map((index) => ({ op: 'TranslateRecord', index, dx, dy })));
}

async function undo(which) {
  if (!state.info || state.info.readOnly) return;
  if (which === 'undo' && !state.info.canUndo) return;
  if (which === 'redo' && !state.info.canRedo) return;
  const info = await request(`/api/pattern/${which}`);
  if (info) status(which === 'undo' ? 'Undone' : 'Redone');
}

function panelPoints() {
  return [...$('shape-points').tBodies[0].rows].map((row) =>
    [...row.querySelectorAll('input')].map((input) => Number(input.value)));
}

async function applyPanel(event) {
  event.preventDefault();
  // Enter applies and hands the keys and the clicks back to the drawing.
  $('pattern-svg').focus({ preventScroll: true });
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
    status(`Applied to shape ${state.selected}`);
  } catch (error) {
    // The library's verdict on the record, in words; the shape is left as it was.
    const verdict = $('shape-verdict');
    verdict.textContent = error.message;
    verdict.classList.add('bad');
    status(error.message, true);
  }
}

export async function savePattern(name = null) {
  if (!editable()) return;
  const note = state.info.rounded > 0
    ? `\n${state.info.rounded} coordinates will be rounded to six significant digits.` : '';
  try {
    const extra = name === null ? {} : { name };
    const answer = await saveDocument('/api/pattern/save', body(extra), () => request('/api/pattern/reload'), note);
    if (answer) {
      show(answer.state);
      emit('saved', state.info.name);
      if (name !== null) status(`Saved as ${state.info.name}`);
    }
  } catch (error) {
    status(error.message, true);
  }
}

// Save as: the pattern is written under a name of the folder (a name without its
// extension gets it) and the editor goes on with that file.
async function savePatternAs() {
  if (!editable()) return;
  const choice = await ask('Save as', 'A name of the folder for this pattern:',
    { ok: 'Save', input: state.info.name });
  const typed = dialogInput();
  if (choice !== 'ok' || !typed) return;
  await savePattern(typed.toLowerCase().endsWith('.ksp') ? typed : `${typed}.KSP`);
}

function startAdding(kind) {
  if (!editable()) return;
  if (penActive()) cancelPen();
  state.adding = { kind, points: [], needed: kind === 'line' ? 2 : 4 };
  status(`Click ${state.adding.needed} points for the new ${kind === 'line' ? 'line' : 'Bézier'}; Escape cancels`);
  render();
}

function cancel() {
  if (penActive()) {
    cancelPen();
  } else if (state.adding) {
    state.adding = null;
    status('New shape cancelled');
    render();
  } else if (state.selection.length > 0) {
    select([]);
    redraw();
  }
}

// The keys of the pattern pane (see shortcuts.js); true when the key was taken.
function onKey(key) {
  if (!state.doc || !state.info) return false;
  const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  const arrow = key.replace('Shift+', '');
  const actions = {
    'Ctrl+Z': () => undo('undo'),
    'Ctrl+Y': () => undo('redo'),
    'Ctrl+Shift+Z': () => undo('redo'),
    'Ctrl+S': () => savePattern(),
    Delete: removeSelected,
    Backspace: removeSelected,
    'Ctrl+C': copySelected,
    'Ctrl+V': pasteShapes,
    'Ctrl+D': duplicateSelected,
    'Ctrl+A': () => { select(state.info.shapes.map((_, i) => i)); return redraw(); },
    L: () => startAdding('line'),
    B: () => startAdding('bezier'),
    P: startPen,
    Escape: cancel,
    ...CURVE_KEYS,
    ...(penActive() ? { Enter: finishPen } : {}),
  };
  if (actions[key]) {
    queued(actions[key]);
    return true;
  }
  if (steps[arrow] && state.selection.length > 0) {
    const [dx, dy] = steps[arrow].map((v) => v * (key.startsWith('Shift+') ? 10 : 1));
    queued(() => nudge(dx, dy));
    return true;
  }
  return false;
}

// Keys pressed quickly one after another act in turn, each on what the one before made
// (Ctrl+Z, Ctrl+Shift+Z redoes what was just undone).
let queue = Promise.resolve();

function queued(action) {
  queue = queue.then(action).catch((error) => status(error.message, true));
  return queue;
}

function setUpGrid() {
  const grid = state.grid;
  const fields = [['grid-show', 'show'], ['grid-snap', 'snap'], ['snap-points', 'points'], ['snap-edges', 'edges'],
    ['show-seams', 'seams']];
  for (const [id, key] of fields) {
    $(id).checked = grid[key];
    $(id).addEventListener('change', () => { grid[key] = $(id).checked; render(); });
  }
  // The neighbours come from the server, drawn by the library.
  $('show-seams').addEventListener('change', () => { if (state.info) request('/api/pattern/draw'); });
  $('seam-with').addEventListener('change', () => { if (state.info) request('/api/pattern/draw'); });
  $('grid-step').value = grid.step;
  $('grid-step').addEventListener('change', () => {
    const step = Number($('grid-step').value);
    if (step > 0 && step <= FULL) grid.step = step;
    else $('grid-step').value = grid.step;
    render();
  });
}

export function setUpPatternEditor() {
  // A file of the catalogue renamed or deleted: the open document follows its new name,
  // or stays open marked as changed (a save writes it again).
  on('catalogue-changed', (catalogue) => {
    setSeamDefinitions(catalogue);
    fillSeamChoices(state.info);
  });
  on('file-changed', ({ kind, documents, name, deleted }) => {
    if (kind !== 'pattern' || !state.info || !documents.includes(state.doc)) return;
    state.info = { ...state.info, name, modified: state.info.modified || deleted };
    fillSeamChoices(state.info);
    renderFlags();
  });
  const svg = $('pattern-svg');
  svg.addEventListener('pointerdown', onPointerDown);
  svg.addEventListener('pointermove', onPointerMove);
  svg.addEventListener('pointerrawupdate', onRawMove);
  svg.addEventListener('pointerup', onPointerUp);
  svg.addEventListener('pointercancel', onPointerUp);
  svg.addEventListener('pointerleave', () => {
    if (!state.drag && !state.band) {
      state.pointer = null;
      showReadout();
    }
  });
  svg.addEventListener('wheel', onWheel, { passive: false });
  // Space held over the drawing: a drag pans.
  svg.addEventListener('keydown', (event) => { if (event.key === ' ') { state.space = true; event.preventDefault(); } });
  svg.addEventListener('keyup', (event) => { if (event.key === ' ') state.space = false; });
  svg.addEventListener('blur', () => { state.space = false; });
  registerPane('pattern', $('pattern-pane'), onKey);
  const editor = {
    state, editable, request, editGroup, select, render, landing, toScreen, capture, status, selectedShapes,
    replaceSelected, queued, penActive, cancelAdding: () => { state.adding = null; },
  };
  setUpPen(editor);
  setUpCurveTools(editor);
  $('pen-tool').addEventListener('click', startPen);
  $('undo').addEventListener('click', () => queued(() => undo('undo')));
  $('redo').addEventListener('click', () => queued(() => undo('redo')));
  $('save-pattern').addEventListener('click', () => savePattern());
  $('save-pattern-as').addEventListener('click', savePatternAs);
  $('add-line').addEventListener('click', () => startAdding('line'));
  $('add-bezier').addEventListener('click', () => startAdding('bezier'));
  $('delete-shape').addEventListener('click', removeSelected);
  $('copy-shapes').addEventListener('click', copySelected);
  $('paste-shapes').addEventListener('click', pasteShapes);
  $('duplicate-shapes').addEventListener('click', duplicateSelected);
  $('flip-along').addEventListener('click', () =>
    replaceSelected((s, box) => ops.flipAlong(s, ops.centre(box)[0]), 'Flipped along the line'));
  $('flip-across').addEventListener('click', () =>
    replaceSelected((s, box) => ops.flipAcross(s, ops.centre(box)[1]), 'Flipped across the band'));
  $('rotate-cw').addEventListener('click', () =>
    replaceSelected((s, box) => ops.rotateQuarter(s, ops.centre(box), true), 'Turned 90° clockwise'));
  $('rotate-ccw').addEventListener('click', () =>
    replaceSelected((s, box) => ops.rotateQuarter(s, ops.centre(box), false), 'Turned 90° anticlockwise'));
  $('scale-shapes').addEventListener('click', scaleSelected);
  $('raise-shape').addEventListener('click', () => reorder(1));
  $('lower-shape').addEventListener('click', () => reorder(-1));
  $('zoom-in').addEventListener('click', () => zoom(ZOOM));
  $('zoom-out').addEventListener('click', () => zoom(1 / ZOOM));
  $('zoom-fit').addEventListener('click', () => {
    state.view = fitView();
    redraw();
  });
  const form = $('shape-form');
  form.addEventListener('submit', applyPanel);
  // The browser's own check of a field stops Apply before any request: say so, in place
  // of whatever the status line said before.
  form.addEventListener('invalid', (event) => {
    const field = event.target;
    status(`Not applied: ${field.getAttribute('aria-label') || field.name || 'a field'}: ${field.validationMessage}`, true);
  }, true);
  setUpGrid();
  sizeToBox();
  render();
}

// ---- the drawing's size ----

// The pattern's square centred, filling most of the drawing's shorter side.
function fitView() {
  const scale = Math.max(1, Math.round(Math.min(size.width, size.height) * FIT_SHARE));
  return {
    originX: Math.round((size.width - scale) / 2), originY: Math.round((size.height - scale) / 2),
    scaleX: scale, scaleY: scale,
  };
}

// The drawing follows its box: a fitted view is fitted again, another keeps its middle in
// the middle; the library draws it again at the new size.
function sizeToBox() {
  const svg = $('pattern-svg');
  const resized = ([entry]) => {
    const width = Math.round(entry.contentRect.width);
    const height = Math.round(entry.contentRect.height);
    if (width <= 0 || height <= 0 || (width === size.width && height === size.height)) return;
    const fitted = JSON.stringify(state.view) === JSON.stringify(fitView());
    const [dx, dy] = [Math.round((width - size.width) / 2), Math.round((height - size.height) / 2)];
    size.width = width;
    size.height = height;
    svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    state.view = fitted ? fitView()
      : { ...state.view, originX: state.view.originX + dx, originY: state.view.originY + dy };
    redraw();
  };
  new ResizeObserver(resized).observe($('pattern-box'));
}
