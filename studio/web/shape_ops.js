// Shapes as the page changes them before the library takes them: a shape is
// { kind, width, points: [[x, y], ...] } in pattern units (x along the unit, y across the
// band, both 0 to 100). Every function answers a new shape and leaves its argument alone;
// the library checks the answer (ValidateRecord) when it is sent.

export const MAX_POINTS = 16;   // a shape holds at most 16 points
export const UNIT = 100;        // the unit's side in pattern units

// Coordinates are kept to a thousandth of a unit, so that a flip or a turn does not leave
// float noise (29.999999999) for the save to round.
const tidy = (v) => Math.round(v * 1000) / 1000 + 0;

export function record(shape, points = shape.points) {
  return { kind: shape.kind, width: shape.width, points: points.map(([x, y]) => [tidy(x), tidy(y)]) };
}

// The smallest box around the points of the shapes: { minX, minY, maxX, maxY }, or null.
export function bounds(shapes) {
  const points = shapes.flatMap((s) => s.points);
  if (points.length === 0) return null;
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  return { minX: Math.min(...xs), minY: Math.min(...ys), maxX: Math.max(...xs), maxY: Math.max(...ys) };
}

export function centre(box) {
  return [(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2];
}

function mapped(shape, f) {
  return record(shape, shape.points.map(([x, y]) => f(x, y)));
}

// Along the line: x mirrored about cx (the shape runs the other way along the unit).
export function flipAlong(shape, cx) { return mapped(shape, (x, y) => [2 * cx - x, y]); }

// Across the band: y mirrored about cy.
export function flipAcross(shape, cy) { return mapped(shape, (x, y) => [x, 2 * cy - y]); }

// A quarter turn about (cx, cy); clockwise as the drawing shows it (y grows downward).
export function rotateQuarter(shape, [cx, cy], clockwise = true) {
  return mapped(shape, (x, y) => (clockwise
    ? [cx - (y - cy), cy + (x - cx)]
    : [cx + (y - cy), cy - (x - cx)]));
}

// Scaled by factor (1 keeps the size) about (px, py).
export function scaleAbout(shape, factor, [px, py]) {
  return mapped(shape, (x, y) => [px + (x - px) * factor, py + (y - py) * factor]);
}

export function translate(shape, dx, dy) { return mapped(shape, (x, y) => [x + dx, y + dy]); }

// A line as the Bézier that draws it: the control points at a third and two thirds.
export function lineToBezier(shape) {
  const [[x0, y0], [x1, y1]] = shape.points;
  const at = (t) => [x0 + (x1 - x0) * t, y0 + (y1 - y0) * t];
  return { ...record(shape, [[x0, y0], at(1 / 3), at(2 / 3), [x1, y1]]), kind: 'bezier' };
}

// A Bézier as the line from its first to its last point.
export function bezierToLine(shape) {
  const points = shape.points;
  return { ...record(shape, [points[0], points[points.length - 1]]), kind: 'line' };
}

// Whether a Bézier has room for one more cubic piece (three points) / has one to give up.
export function canAddSegment(shape) {
  return shape.kind === 'bezier' && shape.points.length >= 1 && shape.points.length + 3 <= MAX_POINTS;
}
export function canRemoveSegment(shape) {
  return shape.kind === 'bezier' && shape.points.length >= 7;
}

// One more cubic piece at the end of a Bézier: a straight continuation of the last piece's
// direction, as long as its chord (20 units when it has none), so that the curve stays
// smooth at the join and valid; the designer then drags the new points.
export function addSegment(shape) {
  const points = shape.points;
  const last = points[points.length - 1];
  const before = points.length >= 2 ? points[points.length - 2] : [last[0] - 1, last[1]];
  const first = points.length >= 4 ? points[points.length - 4] : before;
  let [dx, dy] = [last[0] - before[0], last[1] - before[1]];
  if (Math.hypot(dx, dy) === 0) [dx, dy] = [last[0] - first[0], last[1] - first[1]];
  if (Math.hypot(dx, dy) === 0) [dx, dy] = [1, 0];
  const chord = Math.hypot(last[0] - first[0], last[1] - first[1]) || 20;
  const step = chord / 3 / Math.hypot(dx, dy);
  const next = [1, 2, 3].map((k) => [Math.round(last[0] + dx * step * k), Math.round(last[1] + dy * step * k)]);
  return record(shape, [...points, ...next]);
}

export function removeSegment(shape) {
  return record(shape, shape.points.slice(0, shape.points.length - 3));
}

// ---- snapping ----

// The point (pattern units) that a pointer at `point` lands on: another shape's point
// within `reach` units first; else, axis by axis, the unit's edges (0, 100) and the band's
// middle line (y 50) within reach; else the grid's nearest crossing; else the nearest
// whole unit. `options`: { grid: step or 0, points: [[x, y], ...], edges: bool, reach }.
export function snapPoint([x, y], options) {
  const reach = options.reach;
  let best = null;
  let bestDistance = reach;
  for (const [px, py] of options.points || []) {
    const d = Math.hypot(px - x, py - y);
    if (d <= bestDistance) {
      best = [px, py];
      bestDistance = d;
    }
  }
  if (best) return { point: best, to: 'point' };
  const grid = options.grid > 0 ? options.grid : 0;
  const axis = (v, lines) => {
    if (options.edges) {
      const line = lines.find((l) => Math.abs(v - l) <= reach);
      if (line !== undefined) return [line, 'edge'];
    }
    return grid ? [Math.round(v / grid) * grid + 0, 'grid'] : [Math.round(v) + 0, ''];
  };
  const [sx, toX] = axis(x, [0, UNIT]);
  const [sy, toY] = axis(y, [0, UNIT / 2, UNIT]);
  return { point: [sx, sy], to: toX === 'edge' || toY === 'edge' ? 'edge' : toX || toY };
}
