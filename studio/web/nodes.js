// A Bézier's nodes and their kinds. A Bézier of 3n + 1 points is n cubic pieces: points
// 0, 3, 6, ... are its nodes (on the curve), the two points either side of an inner node
// its handles. An inner node is
//   corner:    its two handles move independently (the curve may kink there);
//   smooth:    the handles stay on one line through the node, each keeping its own length;
//   symmetric: the handles stay mirrored through the node (same length, opposite way).
// The file keeps only the points: a node's kind is what its handles show (mirrored,
// in line, or neither) unless the designer set another one on this page, which holds
// for as long as the node keeps the points it was set or left with.
import { record } from './shape_ops.js';

export const KINDS = ['corner', 'smooth', 'symmetric'];

const STRIDE = 3;
const TURN_TOLERANCE = 1e-3;   // sine of the angle below which two handles are in line
const LENGTH_TOLERANCE = 1e-3; // share of the length below which two handles are as long

export function isBezier(shape) {
  return Boolean(shape) && shape.kind === 'bezier' && shape.points.length >= 4;
}

// The node a point belongs to: a node is its own, a handle its neighbouring node's.
export function nodeOf(point) {
  const rest = point % STRIDE;
  return rest === 0 ? point : rest === 1 ? point - 1 : point + 1;
}

// The nodes that have a handle either side.
export function innerNodes(shape) {
  const nodes = [];
  if (!isBezier(shape)) return nodes;
  for (let n = STRIDE; n + 1 < shape.points.length; n += STRIDE) nodes.push(n);
  return nodes;
}

function isInner(shape, node) {
  return isBezier(shape) && node % STRIDE === 0 && node > 0 && node + 1 < shape.points.length;
}

const sub = (a, b) => [a[0] - b[0], a[1] - b[1]];
const length = (v) => Math.hypot(v[0], v[1]);

// What the handles of an inner node show.
export function shownKind(points, node) {
  const before = sub(points[node - 1], points[node]);
  const after = sub(points[node + 1], points[node]);
  const a = length(before);
  const b = length(after);
  if (a === 0 || b === 0) return 'corner';
  const sine = (before[0] * after[1] - before[1] * after[0]) / (a * b);
  const opposite = before[0] * after[0] + before[1] * after[1] < 0;
  if (!opposite || Math.abs(sine) > TURN_TOLERANCE) return 'corner';
  return Math.abs(a - b) <= LENGTH_TOLERANCE * Math.max(a, b) ? 'symmetric' : 'smooth';
}

// ---- the kinds set on this page ----

// key "doc:shape:node" -> { kind, seen: Set of the node's points (as text) it holds for }
const set = new Map();

const nodeKey = (doc, shape, node) => `${doc}:${shape}:${node}`;
const signature = (points, node) => JSON.stringify(points.slice(node - 1, node + 2));

export function kindOf(doc, shapeIndex, shape, node) {
  if (!isInner(shape, node)) return null;
  const kept = set.get(nodeKey(doc, shapeIndex, node));
  if (kept && kept.seen.has(signature(shape.points, node))) return kept.kind;
  return shownKind(shape.points, node);
}

// The kind holds for the node's points now (after a change made through its kind).
export function keepKind(doc, shapeIndex, points, node, kind) {
  const key = nodeKey(doc, shapeIndex, node);
  const kept = set.get(key);
  if (kept && kept.kind === kind) kept.seen.add(signature(points, node));
  else set.set(key, { kind, seen: new Set([signature(points, node)]) });
}

// ---- changing points as the kinds say ----

// The points with the handle at `handle` (already moved) and the opposite handle of its
// node put where the node's kind says.
export function withOpposite(points, handle, kind) {
  const node = nodeOf(handle);
  const opposite = 2 * node - handle;
  if (handle === node || opposite < 0 || opposite >= points.length || kind === 'corner') return points;
  const out = points.map((p) => [...p]);
  const pull = sub(points[handle], points[node]);
  const pulled = length(pull);
  if (pulled === 0) return out;
  const keep = kind === 'symmetric' ? pulled : length(sub(points[opposite], points[node]));
  out[opposite] = [points[node][0] - pull[0] * keep / pulled, points[node][1] - pull[1] * keep / pulled];
  return out;
}

// The shape's points while a point of it is dragged by (dx, dy) from `start` (the points
// the drag began with): a handle takes its opposite along as its node's kind says; a node
// takes its handles along.
export function dragged(start, point, dx, dy, kind) {
  const moved = (p) => [p[0] + dx, p[1] + dy];
  let points = start.map((p) => [...p]);
  if (point % STRIDE === 0) {
    for (const i of [point - 1, point, point + 1]) {
      if (i >= 0 && i < points.length) points[i] = moved(start[i]);
    }
    return points;
  }
  points[point] = moved(start[point]);
  points = withOpposite(points, point, kind || 'corner');
  return points;
}

// A direction (unit vector) for a node's handles when they are to lie in line: from the
// handle before to the handle after; with a handle on the node, the other one's; with
// both, from the node before to the node after.
function lineOf(points, node) {
  const candidates = [
    sub(points[node + 1], points[node - 1]),
    sub(points[node + 1], points[node]),
    sub(points[node], points[node - 1]),
    sub(points[Math.min(points.length - 1, node + STRIDE)], points[Math.max(0, node - STRIDE)]),
  ];
  const found = candidates.find((v) => length(v) > 0) || [1, 0];
  return [found[0] / length(found), found[1] / length(found)];
}

// The shape with the node's handles placed as `kind` has them: smooth puts them in line
// keeping their lengths, symmetric also gives both the mean length; corner leaves them.
export function withKind(shape, node, kind) {
  if (!isInner(shape, node) || kind === 'corner') return record(shape);
  const points = shape.points.map((p) => [...p]);
  const at = points[node];
  let a = length(sub(points[node - 1], at));
  let b = length(sub(points[node + 1], at));
  if (a === 0) a = b;
  if (b === 0) b = a;
  if (a === 0) {
    a = length(sub(points[node - STRIDE] || at, at)) / STRIDE || 1;
    b = length(sub(points[node + STRIDE] || at, at)) / STRIDE || 1;
  }
  if (kind === 'symmetric') a = b = (a + b) / 2;
  const [ux, uy] = lineOf(points, node);
  points[node - 1] = [at[0] - ux * a, at[1] - uy * a];
  points[node + 1] = [at[0] + ux * b, at[1] + uy * b];
  return record(shape, points);
}
