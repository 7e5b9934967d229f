// The catalogue: every pattern and definition of the folder with a small drawing and the
// findings of the check.
import { get } from './api.js';
import { emit, status } from './bus.js';
import { thumbnail } from './draw.js';

const THUMB = 72;
// The drawing of a definition's thumbnail line, and the width it is shown at.
const DEFINITION_THUMB = [210, 52];

export let patternNames = [];

function entry(item, kind, subtitle) {
  const li = document.createElement('li');
  li.dataset.name = item.name;
  li.dataset.kind = kind;
  li.className = 'entry';
  li.appendChild(kind === 'definition'
    ? thumbnail(item.drawing, DEFINITION_THUMB[0], DEFINITION_THUMB[1], 140)
    : thumbnail(item.drawing, THUMB, THUMB, THUMB));
  const text = document.createElement('div');
  text.className = 'entry-text';
  const name = document.createElement('strong');
  name.textContent = item.name;
  text.appendChild(name);
  if (subtitle) {
    const sub = document.createElement('span');
    sub.className = 'comment';
    sub.textContent = subtitle;
    text.appendChild(sub);
  }
  if (!item.clean) {
    // The findings are the entry's tooltip, and listed in full when it is opened.
    const problems = document.createElement('span');
    problems.className = 'problems';
    problems.textContent = 'has problems';
    text.appendChild(problems);
  }
  li.title = [...item.findings, item.drawingNote].filter(Boolean).join('\n');
  li.appendChild(text);
  // Rename, duplicate and delete the file (files.js), in a row under its name, which keeps
  // the width of the list; a click elsewhere opens it.
  const actions = document.createElement('div');
  actions.className = 'entry-actions';
  for (const [action, label] of [['rename', 'Rename'], ['duplicate', 'Duplicate'], ['delete', 'Delete']]) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = `file-${action}`;
    button.textContent = label;
    button.title = `${label} ${item.name}`;
    button.addEventListener('click', (event) => {
      event.stopPropagation();
      emit('file-action', { action, kind, name: item.name });
    });
    actions.appendChild(button);
  }
  text.appendChild(actions);
  li.addEventListener('click', () => emit(kind === 'pattern' ? 'open-pattern' : 'open-definition', item.name));
  return li;
}

// A name of the folder that the studio does not open (a link out of the folder, a FIFO,
// ...): listed with the reason, without a drawing, and not opened on a click.
function refusedEntry(item) {
  const li = document.createElement('li');
  li.dataset.name = item.name;
  li.dataset.kind = item.kind;
  li.className = 'entry refused';
  const text = document.createElement('div');
  text.className = 'entry-text';
  const name = document.createElement('strong');
  name.textContent = item.name;
  const reason = document.createElement('span');
  reason.className = 'problems';
  reason.textContent = `refused: ${item.reason}`;
  text.append(name, reason);
  li.title = item.reason;
  li.appendChild(text);
  return li;
}

export async function loadCatalogue() {
  try {
    const catalogue = await get('/api/catalogue');
    document.getElementById('folder').textContent = catalogue.folder;
    const patterns = document.getElementById('pattern-list');
    const definitions = document.getElementById('definition-list');
    const refused = (kind) => catalogue.refused.filter((r) => r.kind === kind).map(refusedEntry);
    patterns.replaceChildren(...catalogue.patterns.map((p) => entry(p, 'pattern', p.shapes === 1 ? '1 shape' : `${p.shapes} shapes`)),
      ...refused('pattern'));
    definitions.replaceChildren(...catalogue.definitions.map((d) => {
      const label = d.number !== undefined ? `No. ${d.number}: ${d.comment}` : d.comment;
      return entry(d, 'definition', label);
    }), ...refused('definition'));
    patternNames = catalogue.patterns.map((p) => p.name);
    emit('catalogue-changed', catalogue);
  } catch (error) {
    status(`Catalogue: ${error.message}`, true);
  }
}

export function markOpen(kind, name) {
  for (const li of document.querySelectorAll(`.catalogue li[data-kind="${kind}"]`)) {
    li.classList.toggle('open', li.dataset.name === name);
  }
}
