// The catalogue's file operations: rename, duplicate and delete a pattern or a definition.
// A new name is asked for in the page's dialog (without its extension it gets it); the
// server never puts a file over an existing one, so a taken name is said, not replaced.
// A delete is asked first. The editors hear of a renamed or deleted open document
// ("file-changed") and follow it.
import { post } from './api.js';
import { ask, dialogInput } from './dialog.js';
import { emit, on, status } from './bus.js';
import { loadCatalogue, markOpen } from './catalogue.js';

const EXTENSIONS = { pattern: '.KSP', definition: '.KZS' };

export function withExtension(name, extension) {
  return name.toLowerCase().endsWith(extension.toLowerCase()) ? name : `${name}${extension}`;
}

async function newName(title, kind, name) {
  const choice = await ask(title, `A new name of the folder for ${name}:`, { ok: title, input: name });
  const typed = dialogInput();
  if (choice !== 'ok' || !typed) return null;
  return withExtension(typed, EXTENSIONS[kind]);
}

async function rename(kind, name) {
  const to = await newName('Rename', kind, name);
  if (to === null) return;
  if (to === name) {
    status(`${name} keeps its name`);
    return;
  }
  const answer = await post('/api/file/rename', { kind, name, to });
  emit('file-changed', { kind, documents: answer.documents, name: answer.name, deleted: false });
  status(`Renamed ${name} to ${answer.name}`);
  return answer.documents.length > 0 ? answer.name : null;
}

async function duplicate(kind, name) {
  const to = await newName('Duplicate', kind, name);
  if (to === null) return;
  const answer = await post('/api/file/duplicate', { kind, name, to });
  status(`Duplicated ${name} as ${answer.name}`);
}

async function remove(kind, name) {
  const choice = await ask(`Delete ${name}?`,
    `${name} is deleted from the folder. An open document of it stays open, unsaved.`,
    { ok: 'Delete' });
  if (choice !== 'ok') {
    status('Not deleted');
    return;
  }
  const answer = await post('/api/file/delete', { kind, name, confirm: true });
  emit('file-changed', { kind, documents: answer.documents, name, deleted: true });
  status(`Deleted ${name}`);
}

const ACTIONS = { rename, duplicate, delete: remove };

export function setUpFiles() {
  on('file-action', async ({ action, kind, name }) => {
    let open = null;  // the new name of a renamed open document, marked open in the list
    try {
      open = await ACTIONS[action](kind, name);
    } catch (error) {
      status(error.message, true);
    }
    await loadCatalogue();
    if (open) markOpen(kind, open);
  });
}
