// The pattern editor's curve tools: a line made a Bézier and back, a Bézier's pieces, the
// kind of its nodes (corner, smooth, symmetric), turning the selected shapes by any angle
// (typed, or dragged by the handle above the selection), aligning and distributing them. Every change is the library's
// ReplaceRecord of each shape changed, the changes of one action one undo step.
import { svgElement } from './draw.js';
import * as ops from './shape_ops.js';
import * as nodes from './nodes.js';

const HANDLE_GAP = 24;      // drawing pixels from the selection's box up to the turn handle
const HANDLE_REACH = 8;     // drawing pixels within which a press takes the handle
const SNAP_DEGREES = 15;    // with Shift a dragged turn goes by this much

let editor = null;
let turning = null;         // the turn being dragged

const $ = (id) => document.getElementById(id);

// ---- node kinds ----

function chosenShape() {
  const { state } = editor;
  return state.info && state.selection.length === 1 ? state.info.shapes[state.selected] : null;
}

// The nodes a kind button changes: the chosen node, else every inner node of the shape.
function nodesToChange(shape) {
  const inner = nodes.innerNodes(shape);
  const node = editor.state.node;
  return inner.includes(node) ? [node] : inner;
}

export async function setNodeKind(kind) {
  const shape = chosenShape();
  const { state } = editor;
  if (!editor.editable() || !nodes.isBezier(shape)) return;
  const changing = nodesToChange(shape);
  if (changing.length === 0) {
    editor.status('The curve has no inner node: its end nodes have one handle each');
    return;
  }
  const index = state.selected;
  let changed = shape;
  for (const node of changing) changed = nodes.withKind(changed, node, kind);
  // Handles already where the kind has them: the kind is the page's alone, nothing to send.
  const moves = JSON.stringify(changed.points) !== JSON.stringify(ops.record(shape).points);
  const info = moves ? await editor.request('/api/pattern/edit', { op: 'ReplaceRecord', index, record: changed }) : state.info;
  if (!info) return;
  for (const node of changing) nodes.keepKind(info.doc, index, info.shapes[index].points, node, kind);
  editor.render();
  editor.status(changing.length === 1 ? `Node ${changing[0]} is ${kind}` : `${changing.length} nodes are ${kind}`);
}

// What the kind buttons show: the chosen node's kind (or of all inner nodes, when they share one).
function showNodeKind() {
  const shape = chosenShape();
  const { state } = editor;
  const can = editor.editable() && nodes.isBezier(shape) && nodes.innerNodes(shape).length > 0;
  const kinds = can ? nodesToChange(shape).map((n) => nodes.kindOf(state.doc, state.selected, shape, n)) : [];
  const kind = kinds.length > 0 && kinds.every((k) => k === kinds[0]) ? kinds[0] : '';
  for (const k of nodes.KINDS) {
    $(`node-${k}`).disabled = !can;
    $(`node-${k}`).setAttribute('aria-pressed', String(k === kind));
  }
  const node = nodes.innerNodes(shape).includes(state.node) ? state.node : -1;
  $('node-kind').textContent = !can ? '' : node >= 0 ? `node ${node}: ${kind}` : `all nodes: ${kind || 'mixed'}`;
}

// Each inner node of the selected curve marked by its kind (a square corner, a round
// smooth, a diamond symmetric), the chosen one filled.
function nodeMarks() {
  const shape = chosenShape();
  if (!nodes.isBezier(shape)) return [];
  const { state } = editor;
  return nodes.innerNodes(shape).map((n) => {
    const kind = nodes.kindOf(state.doc, state.selected, shape, n);
    const [x, y] = editor.toScreen(...shape.points[n]);
    const d = kind === 'corner' ? `M${x - 6} ${y - 6}h12v12h-12z`
      : kind === 'symmetric' ? `M${x} ${y - 8}l8 8l-8 8l-8 -8z`
        : `M${x - 7} ${y}a7 7 0 1 0 14 0a7 7 0 1 0 -14 0`;
    const mark = svgElement('path', { class: `node-mark${n === state.node ? ' chosen' : ''}`, d });
    mark.dataset.node = String(n);
    mark.dataset.kind = kind;
    return mark;
  });
}

// ---- turning ----

function selectionCentre() {
  const box = ops.bounds(editor.selectedShapes());
  return box ? ops.centre(box) : null;
}

export async function rotateSelected(degrees) {
  if (!Number.isFinite(degrees)) {
    editor.status('Turning needs an angle in degrees', true);
    return;
  }
  await editor.replaceSelected((shape, box) => ops.rotateBy(shape, degrees, ops.centre(box)),
    `Turned ${degrees}° ${degrees >= 0 ? 'clockwise' : 'anticlockwise'}`);
}

// Where the turn handle is drawn: above the middle of the selection's box (drawing pixels).
function handlePlace() {
  const { state } = editor;
  if (!editor.editable() || state.selection.length === 0 || state.adding || editor.penActive()) return null;
  const box = ops.bounds(editor.selectedShapes());
  if (!box) return null;
  const [x0, y0] = editor.toScreen(box.minX, box.minY);
  const [x1] = editor.toScreen(box.maxX, box.minY);
  return [(x0 + x1) / 2, y0 - HANDLE_GAP];
}

function turnOverlay() {
  if (turning) {
    const [cx, cy] = editor.toScreen(...turning.centre);
    return [svgElement('line', { class: 'turn-line', x1: cx, y1: cy, x2: turning.at[0], y2: turning.at[1] }),
      svgElement('circle', { id: 'rotate-handle', class: 'turn-handle', cx: turning.at[0], cy: turning.at[1], r: 6 })];
  }
  const place = handlePlace();
  if (!place) return [];
  const title = svgElement('title');
  title.textContent = 'Drag to turn the selection (with Shift by 15°)';
  const handle = svgElement('circle', { id: 'rotate-handle', class: 'turn-handle', cx: place[0], cy: place[1], r: 6 });
  handle.appendChild(title);
  return [handle];
}

const angleAt = (centre, [x, y]) => {
  const [cx, cy] = editor.toScreen(...centre);
  return Math.atan2(y - cy, x - cx) * 180 / Math.PI;
};

let turnSequence = 0;

export function turnDown(x, y, event) {
  const place = handlePlace();
  if (!place || Math.hypot(x - place[0], y - place[1]) > HANDLE_REACH || event.button !== 0) return false;
  const { state } = editor;
  const centre = selectionCentre();
  turning = {
    centre, at: [x, y], from: angleAt(centre, [x, y]), target: 0, sent: 0, busy: false,
    shapes: state.selection.map((index) => [index, ops.record(state.info.shapes[index])]),
    group: `turn-${++turnSequence}`,
  };
  $('pattern-svg').dataset.pressed = 'turn';
  editor.capture(event);
  editor.render();
  return true;
}

// The turn's requests: the newest angle once the one before is answered.
async function sendTurn() {
  const turn = turning;
  if (!turn || turn.busy || turn.target === turn.sent) return;
  turn.busy = true;
  const angle = turn.target;
  turn.sent = angle;
  for (const [index, shape] of turn.shapes) {
    const record = ops.rotateBy(shape, angle, turn.centre);
    if (!(await editor.request('/api/pattern/edit', { op: 'ReplaceRecord', index, record, group: turn.group }))) break;
  }
  turn.busy = false;
  if (turning === turn) sendTurn();
}

export function turnMove(x, y, event) {
  if (!turning) return false;
  turning.at = [x, y];
  let angle = angleAt(turning.centre, [x, y]) - turning.from;
  angle = ((angle + 540) % 360) - 180;
  const step = event.shiftKey ? SNAP_DEGREES : 1;
  turning.target = Math.round(angle / step) * step;
  editor.status(`Turning ${turning.target}°`);
  editor.render();
  sendTurn();
  return true;
}

export async function turnUp(x, y, event) {
  if (!turning) return false;
  turnMove(x, y, event);
  const turn = turning;
  while (turn.busy) await new Promise((resolve) => setTimeout(resolve, 5));
  await sendTurn();
  while (turn.busy) await new Promise((resolve) => setTimeout(resolve, 5));
  turning = null;
  editor.render();
  if (turn.sent !== 0) editor.status(`Turned ${turn.sent}° ${turn.sent > 0 ? 'clockwise' : 'anticlockwise'}`);
  return true;
}

// ---- align and distribute ----

const ALIGN_WORDS = {
  left: 'to the left', centre: 'to the centre', right: 'to the right',
  top: 'to the top', middle: 'to the middle', bottom: 'to the bottom',
};

// One shape aligns to the unit's square, several to the box around them all.
export async function alignSelected(how) {
  const { state } = editor;
  if (!editor.editable() || state.selection.length === 0) return;
  const shapes = editor.selectedShapes();
  const boxes = shapes.map(ops.drawnBox);
  const frame = shapes.length === 1 ? { minX: 0, minY: 0, maxX: ops.UNIT, maxY: ops.UNIT } : {
    minX: Math.min(...boxes.map((b) => b.minX)), minY: Math.min(...boxes.map((b) => b.minY)),
    maxX: Math.max(...boxes.map((b) => b.maxX)), maxY: Math.max(...boxes.map((b) => b.maxY)),
  };
  await changeEach(ops.aligned(shapes, how, frame),
    `Aligned ${ALIGN_WORDS[how]} of ${shapes.length === 1 ? 'the unit' : 'the selection'}`);
}

export async function distributeSelected(axis) {
  const { state } = editor;
  if (!editor.editable() || state.selection.length < 3) {
    editor.status('Distributing needs three shapes or more');
    return;
  }
  await changeEach(ops.distributed(editor.selectedShapes(), axis),
    axis === 'x' ? 'Distributed along the line' : 'Distributed across the band');
}

async function changeEach(records, what) {
  const { state } = editor;
  const changes = [];
  state.selection.forEach((index, k) => {
    const now = ops.record(state.info.shapes[index]);
    const record = ops.record(records[k]);
    if (JSON.stringify(now) !== JSON.stringify(record)) changes.push({ op: 'ReplaceRecord', index, record });
  });
  if (changes.length === 0) {
    editor.status(`${what}: nothing had to move`);
    return;
  }
  if (await editor.editGroup(changes)) editor.status(what);
}

// ---- a shape's kind and its pieces ----

// A line as the Bézier that draws it, a Bézier as its chord.
async function convertKind() {
  const { state } = editor;
  if (!editor.editable() || state.selection.length !== 1) return;
  const index = state.selection[0];
  const shape = state.info.shapes[index];
  const record = shape.kind === 'bezier' ? ops.bezierToLine(shape) : ops.lineToBezier(shape);
  const info = await editor.request('/api/pattern/edit', { op: 'ReplaceRecord', index, record });
  if (info) editor.status(`Shape ${index} is now a ${record.kind === 'line' ? 'line' : 'Bézier'}`);
}

// One cubic piece more at a Bézier's end, or its last one less.
async function changeSegments(add) {
  const { state } = editor;
  const shape = state.info && state.info.shapes[state.selected];
  if (!editor.editable() || !shape) return;
  if (add ? !ops.canAddSegment(shape) : !ops.canRemoveSegment(shape)) return;
  const record = add ? ops.addSegment(shape) : ops.removeSegment(shape);
  const info = await editor.request('/api/pattern/edit', { op: 'ReplaceRecord', index: state.selected, record });
  if (info) editor.status(add ? `Added a segment: ${record.points.length} points` : `Removed the last segment: ${record.points.length} points`);
}

// ---- wiring ----

export function curveOverlays() {
  return [...nodeMarks(), ...turnOverlay()];
}

export function refreshCurveTools() {
  const { state } = editor;
  const some = editor.editable() && state.selection.length > 0;
  for (const id of ['rotate-shapes', ...ops.ALIGNMENTS.map((a) => `align-${a}`)]) $(id).disabled = !some;
  for (const id of ['distribute-x', 'distribute-y']) $(id).disabled = !(some && state.selection.length >= 3);
  $('pen-tool').disabled = !editor.editable();
  showNodeKind();
}

export const CURVE_KEYS = {
  'Shift+C': () => setNodeKind('corner'),
  'Shift+S': () => setNodeKind('smooth'),
  'Shift+Y': () => setNodeKind('symmetric'),
};

export function setUpCurveTools(context) {
  editor = context;
  for (const kind of nodes.KINDS) $(`node-${kind}`).addEventListener('click', () => editor.queued(() => setNodeKind(kind)));
  $('rotate-shapes').addEventListener('click', () => editor.queued(() => rotateSelected(Number($('rotate-angle').value))));
  $('rotate-angle').addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    editor.queued(() => rotateSelected(Number($('rotate-angle').value)));
  });
  for (const how of ops.ALIGNMENTS) $(`align-${how}`).addEventListener('click', () => editor.queued(() => alignSelected(how)));
  $('distribute-x').addEventListener('click', () => editor.queued(() => distributeSelected('x')));
  $('distribute-y').addEventListener('click', () => editor.queued(() => distributeSelected('y')));
  $('convert-kind').addEventListener('click', convertKind);
  $('point-add').addEventListener('click', () => changeSegments(true));
  $('point-remove').addEventListener('click', () => changeSegments(false));
}
