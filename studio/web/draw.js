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
  for (let i = 0; i + 4 < lines.length; i += 5) {
    if (lines[i + 4] !== pen) {
      flush();
      pen = lines[i + 4];
    }
    d.push(`M${lines[i]} ${lines[i + 1]}L${lines[i + 2]} ${lines[i + 3]}`);
  }
  flush();
  return group;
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
