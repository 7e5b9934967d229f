// The pen: a Bézier drawn node by node. A click puts a corner node (its handles a third of
// the way towards the nodes beside it, so the piece is straight there); a press dragged
// out puts a smooth node whose handle follows the pointer, the handle before it mirrored.
// Clicking the last node again (or a double-click), Enter or the 6th node (16 points, the
// most a shape holds) makes the curve; Escape gives it up. The curve becomes a shape as
// every other new shape does, one AppendRecord.
import { svgElement } from './draw.js';
import { MAX_POINTS } from './shape_ops.js';
import { keepKind } from './nodes.js';

const MOST_NODES = (MAX_POINTS - 1) / 3 + 1;
const DRAG_PIXELS = 3;      // a press moved less than this is a click

let editor = null;
let pen = null;             // { nodes: [{ at, out }], press: { at, x, y, out } | null }

export function penActive() { return pen !== null; }

export function startPen() {
  if (!editor.editable()) return;
  editor.cancelAdding();
  pen = { nodes: [], press: null };
  editor.status('Pen: click for a corner node, drag for a smooth one; click the last node again or Enter to end, Escape cancels');
  editor.render();
}

export function cancelPen() {
  pen = null;
  editor.status('New curve cancelled');
  editor.render();
}

const same = (a, b) => a[0] === b[0] && a[1] === b[1];
const third = (a, b) => [a[0] + (b[0] - a[0]) / 3, a[1] + (b[1] - a[1]) / 3];

// The curve's points: each node, with its handles (given, or at a third towards the
// neighbour).
export function penPoints(nodes) {
  const points = [];
  nodes.forEach((node, i) => {
    if (i > 0) {
      const before = nodes[i - 1];
      points.push(before.out || third(before.at, node.at));
      points.push(node.out ? [2 * node.at[0] - node.out[0], 2 * node.at[1] - node.out[1]] : third(node.at, before.at));
    }
    points.push(node.at);
  });
  return points;
}

// The nodes so far with the one being pressed.
function shownNodes() {
  return pen.press ? [...pen.nodes, { at: pen.press.at, out: pen.press.out }] : pen.nodes;
}

export async function finishPen() {
  if (!pen) return;
  const nodes = pen.nodes;
  pen = null;
  if (nodes.length < 2) {
    editor.status('A curve needs two nodes: nothing added');
    editor.render();
    return;
  }
  const points = penPoints(nodes);
  const info = await editor.request('/api/pattern/edit', { op: 'AppendRecord', record: { kind: 'bezier', width: 2, points } });
  if (!info) {
    editor.render();
    return;
  }
  const index = info.shapes.length - 1;
  const made = info.shapes[index].points;
  // The nodes are as they were put: dragged ones smooth, clicked ones corners.
  nodes.forEach((node, i) => {
    if (i > 0 && i < nodes.length - 1) keepKind(info.doc, index, made, 3 * i, node.out ? 'smooth' : 'corner');
  });
  editor.select([index]);
  await editor.request('/api/pattern/draw');
  editor.status(`Added a Bézier of ${nodes.length} nodes as shape ${index}`);
}

// ---- the pointer, while the pen is out ----

export function penDown(x, y, event) {
  if (!pen) return false;
  const { point } = editor.landing(x, y);
  const last = pen.nodes[pen.nodes.length - 1];
  if (last && same(point, last.at)) {
    finishPen();
    return true;
  }
  pen.press = { at: point, x, y, out: null };
  editor.capture(event);
  editor.render();
  return true;
}

export function penMove(x, y) {
  if (!pen || !pen.press) return false;
  const press = pen.press;
  if (press.out || Math.hypot(x - press.x, y - press.y) >= DRAG_PIXELS) {
    const { point } = editor.landing(x, y);
    press.out = same(point, press.at) ? null : point;
  }
  editor.render();
  return true;
}

export function penUp() {
  if (!pen || !pen.press) return Boolean(pen);
  const { at, out } = pen.press;
  pen.press = null;
  pen.nodes.push({ at, out });
  if (pen.nodes.length >= MOST_NODES) {
    finishPen();
    return true;
  }
  editor.status(`Node ${pen.nodes.length} at (${at.join(', ')})${out ? `, its handle at (${out.join(', ')})` : ''}; `
    + 'click or drag the next, click this one again or Enter to end');
  editor.render();
  return true;
}

// The curve being drawn: its control polygon, nodes as squares, handles as dots.
export function penOverlay() {
  if (!pen) return [];
  const nodes = shownNodes();
  if (nodes.length === 0) return [];
  const points = penPoints(nodes).map(([x, y]) => editor.toScreen(x, y));
  const shown = [svgElement('polyline', { class: 'pen-line', points: points.map((p) => p.join(',')).join(' ') })];
  points.forEach(([sx, sy], i) => {
    shown.push(i % 3 === 0
      ? svgElement('rect', { class: 'pen-node', x: sx - 3.5, y: sy - 3.5, width: 7, height: 7 })
      : svgElement('circle', { class: 'pen-handle', cx: sx, cy: sy, r: 3 }));
  });
  const pressed = pen.press && pen.press.out;
  if (pressed) {
    const [sx, sy] = editor.toScreen(...pen.press.out);
    shown.push(svgElement('circle', { class: 'pen-handle', cx: sx, cy: sy, r: 3 }));
  }
  return shown;
}

export function setUpPen(context) {
  editor = context;
}
