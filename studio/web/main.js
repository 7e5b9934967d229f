// Filigra Studio's page: wires the panes together.
import { on } from './bus.js';
import { post } from './api.js';
import { loadCatalogue, markOpen } from './catalogue.js';
import { openPattern, newPattern, patternModified, setUpPatternEditor } from './pattern_editor.js';
import { openDefinition, newDefinition, definitionModified, setUpDefinitionEditor } from './definition_editor.js';
import { setUpShortcuts } from './shortcuts.js';
import { setUpFiles, withExtension } from './files.js';
import { sceneModified, setUpSceneEditor } from './scene_editor.js';
import { setUpWorkspace } from './panels.js';
import { setUpRecovery } from './recovery.js';

const $ = (id) => document.getElementById(id);

on('status', ({ text, isError }) => {
  const element = $('status');
  element.textContent = text;
  element.classList.toggle('error', isError);
});
on('open-pattern', async (name) => {
  await openPattern(name);
  markOpen('pattern', name);
});
on('open-definition', async (name) => {
  await openDefinition(name);
  markOpen('definition', name);
});
on('saved', () => loadCatalogue());

for (const [kind, extension, make] of [['pattern', '.KSP', newPattern], ['definition', '.KZS', newDefinition]]) {
  const field = $(`new-${kind}-name`);
  const create = () => {
    const name = field.value.trim();
    if (!name) return;
    const full = withExtension(name, extension);
    field.value = full;
    make(full);
  };
  $(`new-${kind}`).addEventListener('click', create);
  field.addEventListener('keydown', (event) => { if (event.key === 'Enter') create(); });
}

// Closing the tab with unsaved changes asks first.
window.addEventListener('beforeunload', (event) => {
  if (patternModified() || definitionModified() || sceneModified()) {
    event.preventDefault();
    event.returnValue = '';
  }
});

setUpWorkspace();
setUpShortcuts();
setUpFiles();
setUpPatternEditor();
setUpDefinitionEditor();
setUpSceneEditor();
loadCatalogue();
setUpRecovery();

// The studio closes the documents of a page it has not heard from for a while (keeping the
// changed ones): this page says it is still here, as often as the studio asks.
const kFirstBeatMs = 5000;
async function stillHere() {
  let every = kFirstBeatMs;
  try {
    every = (await post('/api/page/alive', {})).every || kFirstBeatMs;
  } catch (error) {
    // A studio that has stopped answers nothing; the next beat tries again.
  }
  window.setTimeout(stillHere, every);
}
stillHere();
