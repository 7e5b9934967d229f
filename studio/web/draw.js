// The library's drawing calls, as the server lists them, drawn as SVG: pens
// [colour, width, style], lines as a flat list of x1, y1, x2, y2 and the pen's index, fills
// [left, top, width, height, colour].

const SVG = 'http://www.w3.org/2000/svg';

// Dash pieces in line widths for the pen styles 1 to 4 (round caps).
const DASHES = { 1: [6, 3], 2: [0.1, 2], 3: [6, 2, 0.1, 2], 4: [6, 2, 0.1, 2, 0.1, 2] };

export function svgElement(name, attributes = {}) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

// A group of paths, one for every run of lines with the same pen.
export function drawingGroup(drawing) {
  const group = svgElement('g', { class: 'drawing' });
  if (!drawing) return group;
  for (const [x, y, w, h, colour] of drawing.fills) {
    group.appendChild(svgElement('rect', { x, y, width: w, height: h, fill: colour }));
  }
  let pen = -1;
  let d = [];
  const flush = () => {
    if (d.length === 0) return;
    const [colour, width, style] = drawing.pens[pen];
    const path = svgElement('path', {
      d: d.join(''), stroke: colour, 'stroke-width': width, fill: 'none',
      'stroke-linecap': 'round', 'stroke-linejoin': 'round',
    });
    if (DASHES[style]) path.setAttribute('stroke-dasharray', DASHES[style].map((v) => v * width).join(' '));
    group.appendChild(path);
    d = [];
  };
  const lines = drawing.lines;
  // A line that starts where the one before ended goes on in the same subpath, so that a
  // dashed pen's dashes run on along it as the library's pen does.
  let [atX, atY] = [NaN, NaN];
  for (let i = 0; i + 4 < lines.length; i += 5) {
    if (lines[i + 4] !== pen) {
      flush();
      pen = lines[i + 4];
      [atX, atY] = [NaN, NaN];
    }
    if (lines[i] !== atX || lines[i + 1] !== atY) d.push(`M${lines[i]} ${lines[i + 1]}`);
    d.push(`L${lines[i + 2]} ${lines[i + 3]}`);
    [atX, atY] = [lines[i + 2], lines[i + 3]];
  }
  flush();
  return group;
}

// The same drawing painted on a canvas laid over an SVG of the canvas's size, the SVG's
// viewBox `view` ([x, y, width, height]) shown on it.
export function paintCanvas(canvas, drawing, view = [0, 0, canvas.width, canvas.height]) {
  const context = canvas.getContext('2d');
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, canvas.width, canvas.height);
  const [vx, vy, vw, vh] = view;
  const scale = Math.min(canvas.width / vw, canvas.height / vh);
  // As the SVG's preserveAspectRatio xMidYMid meet centres the view.
  context.setTransform(scale, 0, 0, scale, (canvas.width - vw * scale) / 2 - vx * scale,
    (canvas.height - vh * scale) / 2 - vy * scale);
  for (const [x, y, w, h, colour] of drawing.fills) {
    context.fillStyle = colour;
    context.fillRect(x, y, w, h);
  }
  context.lineCap = 'round';
  context.lineJoin = 'round';
  const lines = drawing.lines;
  let i = 0;
  while (i + 4 < lines.length) {
    const pen = lines[i + 4];
    const [colour, width, style] = drawing.pens[pen];
    context.strokeStyle = colour;
    context.lineWidth = width;
    context.setLineDash(DASHES[style] ? DASHES[style].map((v) => v * width) : []);
    // A line that starts where the one before ended goes on as the same stroke (fewer
    // caps to paint, the joins round as the SVG's are); each run is stroked by itself, as
    // one path of thousands of crossing pieces is slow to paint.
    let [atX, atY] = [NaN, NaN];
    for (; i + 4 < lines.length && lines[i + 4] === pen; i += 5) {
      if (lines[i] !== atX || lines[i + 1] !== atY) {
        if (!Number.isNaN(atX)) context.stroke();
        context.beginPath();
        context.moveTo(lines[i], lines[i + 1]);
      }
      [atX, atY] = [lines[i + 2], lines[i + 3]];
      context.lineTo(atX, atY);
    }
    if (!Number.isNaN(atX)) context.stroke();
  }
}

// A small picture of a drawing of width x height units, shown `shownWidth` pixels wide.
export function thumbnail(drawing, width, height, shownWidth) {
  const svg = svgElement('svg', {
    width: shownWidth, height: Math.round(height * shownWidth / width), viewBox: `0 0 ${width} ${height}`,
  });
  svg.appendChild(drawingGroup(drawing));
  return svg;
}

// Where a pointer event lies in an SVG element's own units (its viewBox), however large
// the element is shown: a drawing squeezed narrower than its natural size, or scaled by
// the page's zoom, maps the pointer back through the element's screen transform.
export function pointerIn(svg, event) {
  const matrix = svg.getScreenCTM();
  if (!matrix) return [0, 0];
  const point = new DOMPoint(event.clientX, event.clientY).matrixTransform(matrix.inverse());
  return [point.x, point.y];
}

// An SVG's children as layers in a fixed order, each made anew only when its key changes
// (a key of null: at every paint), so that a redraw replaces only what changed. Answers
// paint(name, key, make), make() giving the layer's children.
export function layered(svg, names) {
  const held = names.map((name) => ({ g: svgElement('g', { class: `layer-${name}` }), key: undefined }));
  svg.replaceChildren(...held.map((layer) => layer.g));
  return (name, key, make) => {
    const layer = held[names.indexOf(name)];
    if (key !== null && key === layer.key) return;
    layer.key = key;
    layer.g.replaceChildren(...make());
  };
}
