// Filigra Studio's page: wires the panes together.
import { on } from './bus.js';
import { loadCatalogue, markOpen } from './catalogue.js';
import { openPattern, newPattern, patternModified, setUpPatternEditor } from './pattern_editor.js';
import { openDefinition, newDefinition, definitionModified, setUpDefinitionEditor } from './definition_editor.js';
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

$('new-pattern').addEventListener('click', () => {
  const name = $('new-pattern-name').value.trim();
  if (name) newPattern(name);
});
$('new-definition').addEventListener('click', () => {
  const name = $('new-definition-name').value.trim();
  if (name) newDefinition(name);
});

// Closing the tab with unsaved changes asks first.
window.addEventListener('beforeunload', (event) => {
  if (patternModified() || definitionModified() || sceneModified()) {
    event.preventDefault();
    event.returnValue = '';
  }
});

setUpPatternEditor();
setUpDefinitionEditor();
setUpSceneEditor();
loadCatalogue();
