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

// ---- turning by any angle, aligning, distributing ----

// Turned by `degrees` about (cx, cy); clockwise as the drawing shows it (y grows
// downward), as rotateQuarter turns by 90.
export function rotateBy(shape, degrees, [cx, cy]) {
  const radians = degrees * Math.PI / 180;
  const [c, s] = [Math.cos(radians), Math.sin(radians)];
  return mapped(shape, (x, y) => [cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c]);
}

// The values t in (0, 1) where one coordinate of a cubic piece (p0 .. p3) turns.
function turns(p0, p1, p2, p3) {
  // The derivative's coefficients: a t² + b t + c.
  const a = -p0 + 3 * p1 - 3 * p2 + p3;
  const b = 2 * (p0 - 2 * p1 + p2);
  const c = p1 - p0;
  const roots = [];
  if (Math.abs(a) < 1e-12) {
    if (Math.abs(b) > 1e-12) roots.push(-c / b);
  } else {
    const d = b * b - 4 * a * c;
    if (d >= 0) roots.push((-b + Math.sqrt(d)) / (2 * a), (-b - Math.sqrt(d)) / (2 * a));
  }
  return roots.filter((t) => t > 0 && t < 1);
}

const cubic = (p0, p1, p2, p3, t) => {
  const u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
};

// The box of what the shape draws: a line's ends, a Bézier's curve (its pieces' ends and
// turning points, not its handles).
export function drawnBox(shape) {
  const points = shape.points;
  if (shape.kind !== 'bezier' || points.length < 4) return bounds([shape]);
  const xs = [];
  const ys = [];
  for (let first = 0; first + 3 < points.length; first += 3) {
    const piece = points.slice(first, first + 4);
    for (const [axis, out] of [[0, xs], [1, ys]]) {
      const [a, b, c, d] = piece.map((p) => p[axis]);
      out.push(a, d, ...turns(a, b, c, d).map((t) => cubic(a, b, c, d, t)));
    }
  }
  return { minX: Math.min(...xs), minY: Math.min(...ys), maxX: Math.max(...xs), maxY: Math.max(...ys) };
}

const ALIGN = {
  left: ['x', (b) => b.minX], centre: ['x', (b) => (b.minX + b.maxX) / 2], right: ['x', (b) => b.maxX],
  top: ['y', (b) => b.minY], middle: ['y', (b) => (b.minY + b.maxY) / 2], bottom: ['y', (b) => b.maxY],
};

export const ALIGNMENTS = Object.keys(ALIGN);

// Each shape moved so that its drawn box's edge (or middle) named by `how` lies on the
// same edge of `frame` (a box): the shapes answered in their order.
export function aligned(shapes, how, frame) {
  const [axis, edge] = ALIGN[how];
  const to = edge(frame);
  return shapes.map((shape) => {
    const by = to - edge(drawnBox(shape));
    return axis === 'x' ? translate(shape, by, 0) : translate(shape, 0, by);
  });
}

// The shapes moved along the axis ('x' or 'y') so that their drawn boxes' middles lie at
// equal steps from the first's to the last's (in their order along the axis; the first
// and the last stay).
export function distributed(shapes, axis) {
  const middle = (shape) => {
    const box = drawnBox(shape);
    return axis === 'x' ? (box.minX + box.maxX) / 2 : (box.minY + box.maxY) / 2;
  };
  const order = shapes.map((shape, i) => [middle(shape), i]).sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const first = order[0][0];
  const step = (order[order.length - 1][0] - first) / Math.max(1, order.length - 1);
  const out = shapes.slice();
  order.forEach(([at, i], k) => {
    const by = first + step * k - at;
    out[i] = axis === 'x' ? translate(shapes[i], by, 0) : translate(shapes[i], 0, by);
  });
  return out;
}
