// The library's drawing calls, as the server lists them, drawn as SVG: lines
// [x1, y1, x2, y2, colour, width, style] and fills [left, top, width, height, colour].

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
  let key = null;
  let d = [];
  let pen = null;
  const flush = () => {
    if (d.length === 0) return;
    const [colour, width, style] = pen;
    const path = svgElement('path', {
      d: d.join(''), stroke: colour, 'stroke-width': width, fill: 'none',
      'stroke-linecap': 'round', 'stroke-linejoin': 'round',
    });
    if (DASHES[style]) path.setAttribute('stroke-dasharray', DASHES[style].map((v) => v * width).join(' '));
    group.appendChild(path);
    d = [];
  };
  for (const [x1, y1, x2, y2, colour, width, style] of drawing.lines) {
    const k = `${colour}/${width}/${style}`;
    if (k !== key) {
      flush();
      key = k;
      pen = [colour, width, style];
    }
    d.push(`M${x1} ${y1}L${x2} ${y2}`);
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
