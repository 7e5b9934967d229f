// Filigra Studio's page: wires the panes together.
import { on } from './bus.js';
import { loadCatalogue, markOpen } from './catalogue.js';
import { openPattern, newPattern, patternModified, setUpPatternEditor } from './pattern_editor.js';
import { openDefinition, newDefinition, definitionModified, setUpDefinitionEditor } from './definition_editor.js';
import { setUpShortcuts } from './shortcuts.js';
import { sceneModified, setUpSceneEditor } from './scene_editor.js';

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

// A name typed without its extension gets it.
function withExtension(name, extension) {
  return name.toLowerCase().endsWith(extension.toLowerCase()) ? name : `${name}${extension}`;
}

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

setUpShortcuts();
setUpPatternEditor();
setUpDefinitionEditor();
setUpSceneEditor();
loadCatalogue();
