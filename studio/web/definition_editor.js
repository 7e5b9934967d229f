// The definition editor and the live preview: the definition being edited drawn by the
// library's KazariSenDraw along a polyline the user edits, with the patterns as they are
// being edited, saved or not.
import { undoKept } from './undo_steps.js';
import { post } from './api.js';
import { clearError, emit, on, status } from './bus.js';
import { ask, dialogInput } from './dialog.js';
import { readOnlyNotice, showFlags, showLines } from './panels.js';
import { drawingGroup, paintCanvas, pointerIn, svgElement } from './draw.js';
import { registerPane } from './shortcuts.js';
import { saveDocument } from './save.js';
import { patternNames } from './catalogue.js';

const $ = (id) => document.getElementById(id);
const PARTS = ['start', 'middle', 'end'];

// Whether one of the definition's parts is the pattern of that name of the folder.
const drawsPattern = (name) => !state.info
  || PARTS.some((part) => (state.info[part] || '').split(/[\\/]/).pop() === name);

const MAX_COMMENT_BYTES = 39;
const VERTEX_RADIUS = 6;

const state = {
  doc: 0,
  info: null,
  // The lines the preview draws along, each { vertices, name, on }: one line drawn or
  // dragged by hand (name null), or every path of an SVG drawing opened or dropped, named
  // as the server names them, each drawn along while `on` (a click on it toggles it).
  lines: [{ vertices: [[40, 150], [200, 70], [380, 190], [600, 110]], name: null, on: true }],
  fromDrawing: false,
  // The part of the line's plane shown: the SVG's viewBox [x, y, width, height], at the
  // box's proportions; and the view last asked for, shown whole whatever the box's size.
  view: [0, 0, 640, 260],
  asked: null,
  // A path being drawn by hand: its points so far, or null.
  drawing: null,
  // A vertex dragged ({ line, index }), or a line pressed ({ line, from, start, x, y }):
  // moved as a whole once the pointer goes, else a click that toggles a drawing's path.
  drag: null,
  busy: false,
  again: false,
  previews: 0,
};

export function definitionModified() { return state.info !== null && state.info.modified; }

// The bytes of a text in CP932: one for ASCII and half-width katakana, two for the rest.
function cp932Bytes(text) {
  let bytes = 0;
  for (const ch of text) {
    const code = ch.codePointAt(0);
    bytes += code < 0x80 || (code >= 0xff61 && code <= 0xff9f) ? 1 : 2;
  }
  return bytes;
}

function fillSelect(select, value) {
  const names = [...new Set(['', ...patternNames, value].filter((n) => n !== undefined))];
  select.replaceChildren(...names.map((name) => {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = name === '' ? '(none)' : name;
    return option;
  }));
  select.value = value;
}

function renderForm() {
  const info = state.info;
  $('definition-name').textContent = info ? info.name : '';
  showFlags($('definition-flags'), info ? [
    info.readOnly && ['read-only', 'readonly'],
    info.modified && ['modified', 'modified'],
  ].filter(Boolean) : []);
  const form = $('definition-form');
  for (const element of form.elements) element.disabled = !info || info.readOnly;
  $('save-definition').disabled = !info || info.readOnly;
  $('save-definition-as').disabled = !info || info.readOnly;
  $('undo-definition').disabled = !info || info.readOnly || !info.canUndo;
  $('undo-definition').title = undoKept(info);
  $('redo-definition').disabled = !info || info.readOnly || !info.canRedo;
  if (!info) return;
  fillSelect($('def-start'), info.start);
  fillSelect($('def-middle'), info.middle);
  fillSelect($('def-end'), info.end);
  if (document.activeElement !== $('def-comment')) $('def-comment').value = info.comment;
  if (document.activeElement !== $('def-width')) $('def-width').value = info.width;
  showCommentBytes();
  explainWidth();
  showLines($('definition-findings'), info.findings);
}

// What HABA= gives at the preview's bases, in words and drawn: one unit of the line (the
// library's unit length HABA × length base / 200 by the band HABA × band base / 200),
// shown at its size when it fits the little drawing, else scaled down to fit.
function explainWidth() {
  const width = Number($('def-width').value);
  const lengthBase = Number($('length-base').value) || 60;
  const bandBase = Number($('band-base').value) || 30;
  const svg = $('haba-band');
  svg.style.visibility = width > 0 ? '' : 'hidden';
  if (!(width > 0)) {
    $('haba-explained').textContent = '';
    svg.replaceChildren();
    return;
  }
  const unit = width * lengthBase / 200;
  const band = width * bandBase / 200;
  const round = (v) => Math.round(v * 10) / 10;
  const thin = band < 4 ? ': a hairline; try a larger HABA' : '';
  $('haba-explained').textContent = `At the preview's bases (${lengthBase}, ${bandBase}): units ${round(unit)} px long, the band ${round(band)} px wide${thin}`;
  const [w, h] = [120, 40];
  const fit = Math.min(1, (w - 4) / unit, (h - 4) / band);
  const unitRect = svgElement('rect', {
    class: 'unit', x: (w - unit * fit) / 2, y: (h - band * fit) / 2,
    width: Math.max(0.5, unit * fit), height: Math.max(0.5, band * fit),
  });
  svg.replaceChildren(unitRect);
  svg.dataset.unit = String(unit);
  svg.dataset.band = String(band);
}

function showCommentBytes() {
  const bytes = cp932Bytes($('def-comment').value);
  const counter = $('def-comment-bytes');
  counter.textContent = `${bytes}/${MAX_COMMENT_BYTES} bytes`;
  counter.classList.toggle('bad', bytes > MAX_COMMENT_BYTES);
}

function noticeFor(info) {
  readOnlyNotice($('definition-notice'), info, 'convert-definition', openDefinition);
}

function show(info) {
  state.info = info;
  state.doc = info.doc;
  renderForm();
  preview();
}

// As the pattern editor's: unsaved changes are given up only when the user says so (or
// when `discard` says the user already did), and the server forgets the document left.
async function leave(discard = false) {
  if (!state.doc) return true;
  if (definitionModified() && !discard) {
    const choice = await ask('Unsaved changes',
      `${state.info.name} has unsaved changes. Discard them?`, { ok: 'Discard' });
    if (choice !== 'ok') return false;
  }
  try {
    await post('/api/definition/close', { doc: state.doc });
  } catch (error) {
    // already forgotten
  }
  state.doc = 0;
  state.info = null;
  renderForm();
  renderPreview(null);
  return true;
}

// `recover`: the studio's kept changes of the file to open it with (studio/web/recovery.js).
export async function openDefinition(name, convert = false, discard = false, recover = undefined) {
  try {
    if (!(await leave(discard))) return;
    const info = await post('/api/definition/open', { name, convert, recover });
    show(info);
    noticeFor(info);
    status(`Opened ${name}`);
  } catch (error) {
    status(error.message, true);
  }
}

export async function newDefinition(name, replace = false) {
  try {
    if (!(await leave())) return;
    const info = await post('/api/definition/new', { name, replace });
    show(info);
    noticeFor(info);
    status(`New definition ${name}: choose its patterns, then save`);
  } catch (error) {
    if (error.status === 409 && !replace) {
      const choice = await ask('File exists', `${name} exists. Replace it when you save?`);
      if (choice === 'ok') await newDefinition(name, true);
      return;
    }
    status(error.message, true);
  }
}

let sent = 0;
let shown = 0;
// The change on its way, which a save or an undo waits for.
let pending = Promise.resolve();

function change(fields) {
  if (!state.doc) return pending;
  const mine = ++sent;
  pending = (async () => {
    try {
      const info = await post('/api/definition/set', { doc: state.doc, ...fields });
      if (mine > shown) {
        shown = mine;
        show(info);
      }
      clearError();
    } catch (error) {
      status(error.message, true);
      renderForm();
    }
  })();
  return pending;
}

// ---- the preview ----

// The library draws in whole drawing units: zoomed in, it is asked to draw the line this
// many times larger (a power of two, up to a pixel a unit) and its drawing is shown that
// much smaller; zoomed out below a pixel a unit, it draws the line as many times smaller
// (a power of two, down to a pixel a unit or more, its bases not below the least the
// library takes, every line still a line) and its drawing is shown that much larger: each
// zoom level is drawn again at its own scale, a unit of its drawing one to two pixels on
// the screen, not a drawing of whole units made smaller.
const MAX_DRAW_SCALE = 64;
const MIN_BASE = 2;
const MAX_BASE = 100000;
const MAX_COORDINATE = 10000000;

const chosenLines = () => state.lines.filter((line) => line.on);

function drawScale() {
  // The screen's pixels a unit of the view: the drawing is drawn at its box's size.
  const perUnit = Math.min(MAX_DRAW_SCALE, size.width / state.view[2]);
  const length = Number($('length-base').value) || 60;
  const band = Number($('band-base').value) || 30;
  const base = Math.max(length, band);
  let far = 0;
  for (const line of chosenLines()) {
    for (const [x, y] of line.vertices) far = Math.max(far, Math.abs(x), Math.abs(y));
  }
  let scale = 1;
  while (scale * 2 <= perUnit && base * scale * 2 <= MAX_BASE && far * scale * 2 <= MAX_COORDINATE) scale *= 2;
  const keeps = (s) => Math.min(length, band) * s >= MIN_BASE - 0.5
    && chosenLines().every((line) => line.vertices.length < 2 || libraryVertices(line.vertices, s).length >= 2);
  while (scale > perUnit && keeps(scale / 2)) scale /= 2;
  return scale;
}

// A base at the draw scale: whole units (drawn smaller, the nearest whole unit).
function scaledBase(base, scale) {
  return scale >= 1 ? base * scale : Math.max(MIN_BASE, Math.round(base * scale));
}

// A line's vertices as the library takes them at `scale`: whole units of that scale, a
// vertex that repeats the one before left out (a drawing's points are finer than a unit).
function libraryVertices(vertices, scale) {
  const sent = [];
  for (const [x, y] of vertices) {
    const point = [Math.round(x * scale), Math.round(y * scale)];
    const last = sent[sent.length - 1];
    if (!last || last[0] !== point[0] || last[1] !== point[1]) sent.push(point);
  }
  return sent;
}

// The lines drawn along: one goes as `vertices`, several as `lines`; null for none.
function linesBody(scale) {
  const lines = chosenLines().map((line) => libraryVertices(line.vertices, scale))
    .filter((vertices) => vertices.length >= 2);
  if (lines.length === 0) return null;
  return lines.length === 1 ? { vertices: lines[0] } : { lines };
}

function previewBody(extra = {}, scale = 1) {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt($('line-colour').value.slice(i, i + 2), 16));
  // A part alone: a definition of that pattern at the start, the middle and the end.
  const part = $('preview-part').value;
  const which = part && state.info ? state.info[part] : '';
  const source = part
    ? { parts: [which, which, which], width: state.info ? state.info.width : 200 }
    : { doc: state.doc };
  return {
    ...source,
    ...linesBody(scale),
    lengthBase: scaledBase(Number($('length-base').value) || 60, scale),
    bandBase: scaledBase(Number($('band-base').value) || 30, scale),
    alignment: Number($('alignment').value),
    colour: [r, g, b],
    ...extra,
  };
}

// Past these many lines the drawing goes on a canvas under the SVG (a path of thousands
// of pieces is slow to build and to lay out); past these many vertices the line has no
// handles to drag.
const CANVAS_LINES = 2000;
const HANDLE_VERTICES = 300;
// A line has handles only where they stand apart on the screen, on average this many
// handle radii from vertex to vertex: a curve of close points is moved as a whole.
const HANDLE_SPACING = 3;
// The pointer goes this many pixels before a press on a line moves it.
const MOVE_PIXELS = 3;

function hasHandles(line, pixel) {
  const vertices = line.vertices;
  if (vertices.length > HANDLE_VERTICES) return false;
  let length = 0;
  for (let i = 1; i < vertices.length; ++i) {
    length += Math.hypot(vertices[i][0] - vertices[i - 1][0], vertices[i][1] - vertices[i - 1][1]);
  }
  return length / pixel / (vertices.length - 1) >= HANDLE_SPACING * VERTEX_RADIUS;
}

// `answer` is drawn again as it was (a change of view) or, with `request` (its vertex count
// and part), as the new answer of a preview: only then does data-previews count up, once
// everything of it is painted, with what it was drawn for beside it.
function renderPreview(answer, request = null) {
  const svg = $('preview-svg');
  const children = [];
  const onCanvas = answer && answer.drawing.lines.length / 5 > CANVAS_LINES;
  if (answer) state.lastAnswer = answer;
  if (answer) {
    const scale = answer.drawScale || 1;
    if (onCanvas) paintCanvas($('preview-canvas'), answer.drawing, state.view.map((v) => v * scale));
    else {
      const group = drawingGroup(answer.drawing);
      if (scale !== 1) group.setAttribute('transform', `scale(${1 / scale})`);
      children.push(group);
    }
    svg.dataset.drawScale = String(scale);
    $('preview-canvas').hidden = !onCanvas;
  }
  svg.setAttribute('viewBox', state.view.join(' '));
  const pixel = state.view[2] / size.width;
  // Under the drawing, every line as a thin guide (a drawing's path not drawn along
  // lighter); over it, a wide transparent stroke to press (a click toggles a drawing's
  // path, a drag moves the line as a whole) and the vertex handles of the lines that have
  // them, rings that leave the line seen.
  const guides = [];
  const hits = [];
  const handles = [];
  state.lines.forEach((line, i) => {
    const points = line.vertices.map((v) => v.join(',')).join(' ');
    const guide = svgElement('polyline', { class: line.on ? 'path-line' : 'path-line off', points });
    guide.dataset.line = String(i);
    if (line.name !== null) guide.dataset.name = line.name;
    guides.push(guide);
    if (state.drawing) return;
    const hit = svgElement('polyline', { class: 'path-hit', points });
    hit.dataset.line = String(i);
    hits.push(hit);
    if (!line.on || !hasHandles(line, pixel)) return;
    line.vertices.forEach(([x, y], index) => {
      const handle = svgElement('circle', { class: 'vertex', cx: x, cy: y, r: VERTEX_RADIUS * pixel });
      handle.dataset.line = String(i);
      handle.dataset.index = String(index);
      handles.push(handle);
    });
  });
  children.unshift(...guides);
  children.push(...hits, ...handles);
  if (state.drawing) {
    children.push(svgElement('polyline', { class: 'path-line drawing-path', points: state.drawing.map((v) => v.join(',')).join(' ') }));
  }
  svg.replaceChildren(...children);
  svg.dataset.handles = handles.length > 0 ? '1' : '0';
  if (answer) {
    svg.dataset.lines = String(answer.drawing.lines.length / 5);
    svg.dataset.canvas = onCanvas ? '1' : '0';
    const result = $('preview-result');
    result.textContent = answer.none
      ? 'No line drawn along: click a path of the drawing (or tick it in the list) to draw along it'
      : answer.result === 1
      ? 'KazariSenDraw returned 1'
      : `KazariSenDraw returned 0: the definition does not name all three patterns (missing: ${answer.missing.join(', ')}), so the line is red with the cross`;
    // Parts are drawn as their files are on disk, except this page's own unsaved patterns.
    const unsaved = answer.unsaved || [];
    const note = $('preview-unsaved');
    note.textContent = unsaved.map((name) => `drawn with your unsaved ${name}`).join('; ');
    note.hidden = unsaved.length === 0;
  }
  if (answer && request) {
    state.previews += 1;
    svg.dataset.previewedVertices = String(request.vertices);
    svg.dataset.previewedLines = String(request.lines);
    svg.dataset.previewedPart = request.part;
    svg.dataset.drawnSize = request.size;
    svg.dataset.previews = String(state.previews);
  }
}

export async function preview() {
  if (!state.doc) {
    renderPreview(null);
    return;
  }
  if (state.busy) {
    state.again = true;
    return;
  }
  state.busy = true;
  try {
    const scale = drawScale();
    const chosen = chosenLines();
    const request = {
      vertices: chosen.reduce((n, line) => n + line.vertices.length, 0),
      lines: chosen.length,
      part: $('preview-part').value,
      size: `${size.width}x${size.height}`,
    };
    const body = previewBody({}, scale);
    let answer;
    if (body.vertices || body.lines) {
      answer = await post('/api/preview', body);
    } else {
      answer = { none: true, result: 1, missing: [], unsaved: [], drawing: { pens: [], lines: [], fills: [] } };
    }
    answer.drawScale = scale;
    renderPreview(answer, request);
    clearError();
  } catch (error) {
    status(`Preview: ${error.message}`, true);
  }
  state.busy = false;
  if (state.again) {
    state.again = false;
    preview();
  }
}

async function download(format) {
  if (!state.doc) return;
  if (!linesBody(1)) {
    status('No line drawn along: nothing to download', true);
    return;
  }
  const advice = $('download-advice');
  advice.hidden = true;
  const scale = Number($('download-scale').value) || 1;
  try {
    const blob = await post('/api/preview', previewBody({ format, scale }));
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = `${(state.info.name || 'preview').replace(/\.KZS$/i, '')}.${format}`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
    status(`Downloaded the ${format.toUpperCase()} at × ${scale}`);
  } catch (error) {
    status(error.message, true);
    const largest = error.body && error.body.largestScale;
    if (largest > 0) {
      // Advice the page can follow: the largest scale that fits, one click away.
      $('download-advice-text').textContent = `Too large at × ${scale}. The largest that fits is × ${largest}.`;
      const follow = $('download-advice-follow');
      follow.textContent = `Download at × ${largest}`;
      follow.onclick = () => {
        $('download-scale').value = String(largest);
        download(format);
      };
      advice.hidden = false;
    }
  }
}

// The preview along the given vertices, as if drawn by hand.
export function previewAlong(vertices) {
  state.lines = [{ vertices, name: null, on: true }];
  state.fromDrawing = false;
  showPathList();
  preview();
}

function viewCentre() {
  const [x, y, w, h] = state.view;
  return [x + w / 2, y + h / 2];
}

function svgPoint(event) {
  return pointerIn($('preview-svg'), event).map(Math.round);
}

// The segment nearest to the point of the lines that have handles: { line, segment }, or
// null when none has.
function nearestSegment([x, y]) {
  let best = null;
  let bestDistance = Infinity;
  const pixel = state.view[2] / size.width;
  state.lines.forEach((line, index) => {
    if (!line.on || !hasHandles(line, pixel)) return;
    const vertices = line.vertices;
    for (let i = 0; i + 1 < vertices.length; ++i) {
      const [ax, ay] = vertices[i];
      const [bx, by] = vertices[i + 1];
      const length = (bx - ax) ** 2 + (by - ay) ** 2;
      const t = length === 0 ? 0 : Math.max(0, Math.min(1, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / length));
      const d = Math.hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay)));
      if (d < bestDistance) {
        bestDistance = d;
        best = { line: index, segment: i };
      }
    }
  });
  return best;
}

// ---- the preview's view and its line ----

// The preview's size in screen pixels, its box's: the view has the box's proportions.
const size = { width: 640, height: 260 };
const WHEEL_ZOOM = 1.25;

// `again`: the library draws the view again whatever its scale (the preview's size changed);
// else the view is the one asked for (zoom, pan, Fit), which every size of the box shows.
function setView(view, again = false) {
  state.view = view.map((v) => Math.round(v * 1000) / 1000);
  if (!again) state.asked = state.view;
  renderPreview(state.lastAnswer || null);
  $('preview-svg').dataset.view = state.view.join(',');
  // Zoomed to another scale: the library draws it again at that scale.
  if (state.lastAnswer && state.doc && (again || (state.lastAnswer.drawScale || 1) !== drawScale())) preview();
}

// The preview fills its box: the drawing and its canvas take the box's size in pixels,
// the view asked for is shown whole about its middle (a window made smaller and larger
// again shows what it showed), and the library draws it again.
function sizeToBox() {
  const box = $('preview-svg').parentElement;
  const [width, height] = [box.clientWidth, box.clientHeight].map((v) => Math.max(1, Math.round(v)));
  $('preview-svg').dataset.size = `${width}x${height}`;
  if (width === size.width && height === size.height) return;
  const [x, y, w, h] = state.asked || state.view;
  const perPixel = Math.max(w / width, h / height);
  [size.width, size.height] = [width, height];
  const canvas = $('preview-canvas');
  [canvas.width, canvas.height] = [width, height];
  const svg = $('preview-svg');
  svg.setAttribute('width', String(width));
  svg.setAttribute('height', String(height));
  const [vw, vh] = [width * perPixel, height * perPixel];
  setView([x + (w - vw) / 2, y + (h - vh) / 2, vw, vh], true);
}

// The view about a point of the plane: the point stays under the pointer.
function zoomAbout(factor, [cx, cy]) {
  const [x, y, w, h] = state.view;
  const nw = Math.min(1e7, Math.max(8, w / factor));
  const k = nw / w;
  setView([cx - (cx - x) * k, cy - (cy - y) * k, nw, h * k]);
}

// The whole line in view, with a margin, at the drawing's proportions.
function fitView() {
  let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const line of state.lines) {
    for (const [x, y] of line.vertices) {
      [left, top, right, bottom] = [Math.min(left, x), Math.min(top, y), Math.max(right, x), Math.max(bottom, y)];
    }
  }
  const margin = 40;
  [left, top] = [left - margin, top - margin];
  const [w, h] = [right + margin - left, bottom + margin - top];
  const scale = Math.max(w / size.width, h / size.height);
  const [vw, vh] = [size.width * scale, size.height * scale];
  setView([left - (vw - w) / 2, top - (vh - h) / 2, vw, vh]);
}

// The lines to draw along from now on (a drawing's paths, or one line by hand).
function useLines(lines, fromDrawing, what) {
  state.lines = lines;
  state.fromDrawing = fromDrawing;
  state.drawing = null;
  showPathList();
  fitView();
  preview();
  status(what);
}

function useLine(vertices, what) {
  useLines([{ vertices, name: null, on: true }], false, what);
}

// The paths listed with their names this far; the rest are chosen on the canvas.
const LISTED_PATHS = 200;

// The list of a drawing's paths, a box to tick for each (the same as a click on it).
function showPathList() {
  const list = $('svg-path');
  list.hidden = !state.fromDrawing;
  if (!state.fromDrawing) {
    list.replaceChildren();
    return;
  }
  const rows = state.lines.slice(0, LISTED_PATHS).map((line, i) => {
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = line.on;
    box.dataset.line = String(i);
    const label = document.createElement('label');
    label.append(box, ` ${line.name} (${line.vertices.length} vertices)`);
    return label;
  });
  const chosen = chosenLines().length;
  const count = document.createElement('span');
  count.className = 'path-count';
  const more = state.lines.length > LISTED_PATHS ? `; the first ${LISTED_PATHS} listed, the others chosen on the preview` : '';
  count.textContent = `${chosen} of ${state.lines.length} paths drawn along${more}`;
  const every = document.createElement('button');
  every.type = 'button';
  every.textContent = 'All';
  every.dataset.all = '1';
  const none = document.createElement('button');
  none.type = 'button';
  none.textContent = 'None';
  none.dataset.all = '0';
  list.replaceChildren(count, every, none, ...rows);
}

// A drawing's path drawn along or not, from a click on it or its box in the list.
function chooseLines(indices, on) {
  for (const i of indices) state.lines[i].on = on;
  showPathList();
  const chosen = chosenLines();
  const names = indices.length === 1 ? `${state.lines[indices[0]].name}: ${on ? 'drawn along' : 'not drawn along'}; ` : '';
  status(`${names}${chosen.length} of ${state.lines.length} paths drawn along`);
  preview();
}

// A path drawn by hand: every click a vertex; Done (or a double-click) ends it.
function toggleDrawing() {
  if (!state.drawing) {
    state.drawing = [];
    $('draw-path').textContent = 'Done';
    status('Click the points of the line; Done or a double-click ends it');
    renderPreview(state.lastAnswer || null);
    return;
  }
  const points = state.drawing;
  state.drawing = null;
  $('draw-path').textContent = 'Draw a path';
  if (points.length >= 2) useLine(points, `A line of ${points.length} points drawn by hand`);
  else {
    status('Not drawn: a line needs 2 points');
    renderPreview(state.lastAnswer || null);
  }
}

// The paths of an SVG drawing, from the file chooser or dropped on the preview: every one
// drawn along at once, each named by its id or its colour.
async function openDrawing(file) {
  if (!file) return;
  try {
    const answer = await post('/api/preview/paths', { svg: await file.text() });
    if (answer.paths.length === 0) {
      status(`${file.name}: no path to draw along`, true);
      return;
    }
    const lines = answer.paths.map(({ name, points }) => {
      const vertices = [];
      for (let i = 0; i + 1 < points.length; i += 2) vertices.push([points[i], points[i + 1]]);
      return { vertices, name, on: true };
    });
    const notes = answer.notes.length > 0 ? `; left out: ${answer.notes.join('; ')}` : '';
    useLines(lines, true, `${file.name}: along all ${lines.length} paths (a click on one takes it out or back)${notes}`);
  } catch (error) {
    status(`${file.name}: ${error.message}`, true);
  }
}

// The vertex handle under the pointer now: the drawing is drawn anew between the clicks
// of a double-click, so the event's own target may be a handle already replaced.
function vertexAt(svg, event) {
  const hit = document.elementsFromPoint(event.clientX, event.clientY)
    .find((e) => svg.contains(e) && e.classList.contains('vertex') && e.dataset.index !== undefined);
  return hit ? { line: Number(hit.dataset.line), index: Number(hit.dataset.index) } : null;
}

function setUpPreview() {
  const svg = $('preview-svg');
  let pan = null;
  svg.addEventListener('pointerdown', (event) => {
    const data = event.target.dataset || {};
    const capture = () => {
      try {
        svg.setPointerCapture(event.pointerId);
      } catch (error) {
        // the drag still follows the moves over the drawing
      }
    };
    if (event.button === 1 || event.altKey) {
      event.preventDefault();
      pan = { x: event.clientX, y: event.clientY, view: [...state.view],
        perPixel: state.view[2] / svg.getBoundingClientRect().width };
      capture();
      return;
    }
    if (event.button !== 0) return;
    if (state.drawing) {
      const point = svgPoint(event);
      const last = state.drawing[state.drawing.length - 1];
      if (!last || last[0] !== point[0] || last[1] !== point[1]) state.drawing.push(point);
      renderPreview(state.lastAnswer || null);
      return;
    }
    if (data.line === undefined || !state.lines[Number(data.line)]) return;
    const line = Number(data.line);
    if (data.index !== undefined) {
      state.drag = { line, index: Number(data.index) };
    } else {
      state.drag = { line, from: state.lines[line].vertices, start: pointerIn(svg, event),
        x: event.clientX, y: event.clientY, moved: false };
    }
    capture();
  });
  svg.addEventListener('pointermove', (event) => {
    if (pan) {
      const [, , w, h] = pan.view;
      setView([pan.view[0] - (event.clientX - pan.x) * pan.perPixel,
        pan.view[1] - (event.clientY - pan.y) * pan.perPixel, w, h]);
      return;
    }
    const drag = state.drag;
    if (!drag) return;
    const line = state.lines[drag.line];
    if (drag.index !== undefined) {
      line.vertices[drag.index] = svgPoint(event);
    } else {
      if (!drag.moved && Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < MOVE_PIXELS) return;
      drag.moved = true;
      const [x, y] = pointerIn(svg, event);
      const [dx, dy] = [x - drag.start[0], y - drag.start[1]];
      line.vertices = drag.from.map(([vx, vy]) => [vx + dx, vy + dy]);
    }
    renderPreview(null);
    preview();
  });
  svg.addEventListener('pointerup', () => {
    const drag = state.drag;
    state.drag = null;
    pan = null;
    // A click on a drawing's path (not a drag) takes it out of the line or back.
    if (drag && drag.index === undefined && !drag.moved && state.fromDrawing) {
      chooseLines([drag.line], !state.lines[drag.line].on);
    }
  });
  svg.addEventListener('pointercancel', () => { state.drag = null; pan = null; });
  svg.addEventListener('wheel', (event) => {
    event.preventDefault();
    zoomAbout(event.deltaY < 0 ? WHEEL_ZOOM : 1 / WHEEL_ZOOM, pointerIn(svg, event));
  }, { passive: false });
  // The second press of a double-click selects no text of the page.
  svg.addEventListener('mousedown', (event) => { if (event.detail > 1) event.preventDefault(); });
  svg.addEventListener('dblclick', (event) => {
    if (state.drawing) {
      toggleDrawing();
      return;
    }
    const hit = vertexAt(svg, event);
    if (hit) {
      const vertices = state.lines[hit.line].vertices;
      if (vertices.length > 2) vertices.splice(hit.index, 1);
    } else {
      // A drawing's path is clicked to take it out or back: two quick clicks are not a
      // vertex to add.
      if (state.fromDrawing) return;
      const point = svgPoint(event);
      const near = nearestSegment(point);
      if (!near) return;
      state.lines[near.line].vertices.splice(near.segment + 1, 0, point);
    }
    preview();
  });
  $('draw-path').addEventListener('click', toggleDrawing);
  $('preview-fit').addEventListener('click', fitView);
  $('preview-zoom-in').addEventListener('click', () => zoomAbout(WHEEL_ZOOM, viewCentre()));
  $('preview-zoom-out').addEventListener('click', () => zoomAbout(1 / WHEEL_ZOOM, viewCentre()));
  $('svg-file').addEventListener('change', (event) => openDrawing(event.target.files[0]));
  $('svg-path').addEventListener('change', (event) => {
    const i = Number(event.target.dataset.line);
    if (state.lines[i]) chooseLines([i], event.target.checked);
  });
  $('svg-path').addEventListener('click', (event) => {
    const all = event.target.dataset.all;
    if (all === undefined) return;
    chooseLines(state.lines.map((line, i) => i), all === '1');
  });
  const box = svg.parentElement;
  box.addEventListener('dragover', (event) => { event.preventDefault(); box.classList.add('dropping'); });
  box.addEventListener('dragleave', () => box.classList.remove('dropping'));
  box.addEventListener('drop', (event) => {
    event.preventDefault();
    box.classList.remove('dropping');
    openDrawing(event.dataTransfer.files[0]);
  });
  for (const id of ['length-base', 'band-base', 'alignment', 'line-colour']) {
    $(id).addEventListener('input', preview);
  }
  $('preview-part').addEventListener('change', preview);
  for (const id of ['length-base', 'band-base', 'def-width']) {
    $(id).addEventListener('input', explainWidth);
  }
  $('download-png').addEventListener('click', () => download('png'));
  $('download-svg').addEventListener('click', () => download('svg'));
  new ResizeObserver(sizeToBox).observe(box);
  sizeToBox();
}

async function undoRedo(which) {
  if (!state.info || state.info.readOnly) return;
  if (which === 'undo' ? !state.info.canUndo : !state.info.canRedo) return;
  await pending;
  try {
    show(await post(`/api/definition/${which}`, { doc: state.doc }));
    status(which === 'undo' ? 'Undone' : 'Redone');
  } catch (error) {
    status(error.message, true);
  }
}

async function saveDefinition(name = null) {
  if (!state.info || state.info.readOnly) return;
  // A field left with Ctrl+S sends its change first.
  await new Promise((resolve) => setTimeout(resolve, 0));
  await pending;
  try {
    const extra = name === null ? {} : { name };
    const answer = await saveDocument('/api/definition/save', { doc: state.doc, ...extra },
      () => openDefinition(state.info.name, false, true));
    if (answer) {
      show(answer.state);
      emit('saved', state.info.name);
      if (name !== null) status(`Saved as ${state.info.name}`);
    }
  } catch (error) {
    status(error.message, true);
  }
}

// Save as: the definition is written under a name of the folder (a name without its
// extension gets it) and the editor goes on with that file.
async function saveDefinitionAs() {
  if (!state.info || state.info.readOnly) return;
  const choice = await ask('Save as', 'A name of the folder for this definition:',
    { ok: 'Save', input: state.info.name });
  const typed = dialogInput();
  if (choice !== 'ok' || !typed) return;
  await saveDefinition(typed.toLowerCase().endsWith('.kzs') ? typed : `${typed}.KZS`);
}

// The keys of the definition pane (see shortcuts.js).
function onKey(key) {
  const actions = {
    'Ctrl+Z': () => undoRedo('undo'),
    'Ctrl+Y': () => undoRedo('redo'),
    'Ctrl+Shift+Z': () => undoRedo('redo'),
    'Ctrl+S': () => saveDefinition(),
  };
  if (!actions[key]) return false;
  queue = queue.then(actions[key]);
  return true;
}

// Keys pressed quickly act in turn.
let queue = Promise.resolve();

export function setUpDefinitionEditor() {
  for (const part of PARTS) {
    $(`def-${part}`).addEventListener('change', (event) => change({ [part]: event.target.value }));
  }
  $('def-comment').addEventListener('input', showCommentBytes);
  for (const which of ['undo', 'redo']) {
    $(`${which}-definition`).addEventListener('click', () => undoRedo(which));
  }
  $('def-comment').addEventListener('change', (event) => change({ comment: event.target.value }));
  $('def-width').addEventListener('change', (event) => change({ width: Number(event.target.value) }));
  $('save-definition').addEventListener('click', () => saveDefinition());
  $('save-definition-as').addEventListener('click', saveDefinitionAs);
  // A file of the catalogue renamed or deleted: the open document follows its new name,
  // or stays open marked as changed (a save writes it again).
  on('file-changed', ({ kind, documents, name, deleted }) => {
    if (kind !== 'definition' || !state.info || !documents.includes(state.doc)) return;
    state.info = { ...state.info, name, modified: state.info.modified || deleted };
    renderForm();
  });
  registerPane('definition', $('definition-pane'), onKey);
  // Drawn again when a pattern it draws has changed (this page's unsaved documents are drawn).
  on('pattern-changed', (pattern) => { if (state.doc && drawsPattern(pattern.name)) preview(); });
  on('catalogue-changed', () => { if (state.info) renderForm(); });
  setUpPreview();
  renderForm();
  renderPreview(null);
}
