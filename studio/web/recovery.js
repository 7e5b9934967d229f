// Unsaved changes offered back. The studio keeps every modified document's state in its
// journal; when the studio stopped, crashed or was killed with unsaved changes, the next
// page offers each of them, showing what differs from the file on disk: "recover" opens the
// file with the kept changes in place (unsaved, an undo step back to the file), "discard"
// removes them, "Later" asks again at the next start. The documents that a closed page left
// modified are offered alike to a page that opens (not to pages open already, which a
// dialog would interrupt). The studio's warning
// that its journal cannot be written is shown beside the status line.
import { post } from './api.js';
import { on, status } from './bus.js';
import { ask } from './dialog.js';
import { markOpen } from './catalogue.js';
import { openPattern } from './pattern_editor.js';
import { openDefinition } from './definition_editor.js';
import { openScene } from './scene_editor.js';

const offered = new Set(); // what this page has asked about already
let asking = null;

function detailsOf(offer) {
  const differences = offer.differences;
  if (!differences || differences.lines.length === 0) return '';
  const more = differences.changed - differences.lines.length;
  return differences.lines.join('\n') + (more > 0 ? `\n… and ${more} more lines` : '');
}

async function openWith(kind, name, recover) {
  if (kind === 'pattern') {
    await openPattern(name, false, recover);
    markOpen('pattern', name);
  } else if (kind === 'definition') {
    await openDefinition(name, false, false, recover);
    markOpen('definition', name);
  } else {
    await openScene(name, false, recover);
  }
}

async function offerJournal(offer) {
  if (!offer.readable) {
    const choice = await ask('Unsaved changes that do not read',
      `The studio kept unsaved changes (${offer.journal}) that it cannot read back: ${offer.problem}.\n` +
      'They cannot be recovered.', { ok: 'discard', cancel: 'Later' });
    if (choice === 'ok') await post('/api/recovery/discard', { journal: offer.journal });
    return;
  }
  const said = [`The studio kept unsaved changes of the ${offer.kind} ${offer.name} when it stopped.`];
  if (offer.problem) said.push(`Note: ${offer.problem}.`);
  said.push('What they change in the file (- the file on disk, + the kept changes):');
  const choice = await ask(`Recover ${offer.name}?`, said.join('\n'),
    { ok: 'recover', alt: 'discard', cancel: 'Later', details: detailsOf(offer) });
  if (choice === 'ok') {
    await openWith(offer.kind, offer.name, offer.journal);
  } else if (choice === 'alt') {
    await post('/api/recovery/discard', { journal: offer.journal });
    status(`Discarded the kept changes of ${offer.name}`);
  }
}

async function offerKept(item) {
  const choice = await ask(`Recover ${item.name}?`,
    `A page that has closed left unsaved changes of the ${item.kind} ${item.name}.\n` +
    'What they change in the file (- the file on disk, + the unsaved changes):',
    { ok: 'recover', alt: 'discard', cancel: 'Later', details: detailsOf(item) });
  if (choice === 'ok') {
    await openWith(item.kind, item.name, item.doc);
  } else if (choice === 'alt') {
    await post(`/api/${item.kind}/close`, { doc: item.doc });
    status(`Discarded the unsaved changes of ${item.name}`);
  }
}

async function offerAll() {
  const list = await post('/api/recovery/list', {});
  for (const offer of list.journals) {
    if (offered.has(`journal:${offer.journal}`)) continue;
    offered.add(`journal:${offer.journal}`);
    await offerJournal(offer);
  }
  for (const item of list.kept) {
    if (offered.has(`${item.kind}:${item.doc}`)) continue;
    offered.add(`${item.kind}:${item.doc}`);
    await offerKept(item);
  }
}

// Asks about every offer not asked about yet, one at a time.
export async function offerRecovery() {
  if (asking) return asking;
  asking = offerAll().catch((error) => status(error.message, true)).finally(() => { asking = null; });
  return asking;
}

export function setUpRecovery() {
  on('journal-warning', (text) => {
    const element = document.getElementById('journal-warning');
    element.textContent = text ? `⚠ ${text}` : '';
    element.title = text;
    element.hidden = !text;
  });
  offerRecovery();
}
