// Saving through the library's safe save: a file changed on disk since it was opened is
// never replaced without the user's word, and the library's overwrite question is asked
// in the page. One dialog asks, in the page's words with the library's own beside them;
// a file that also changed on disk is asked about in the same dialog. Resolves to the
// server's answer of the save, or null when nothing was written.
import { post } from './api.js';
import { ask } from './dialog.js';
import { status } from './bus.js';

// The documents (kind of save and document) this page has saved, or whose replacing the
// user agreed to: saving one of them again under its own name, unchanged on disk since,
// answers the library's overwrite question without asking again.
const agreed = new Set();

export async function saveDocument(path, body, reload, roundedNote = '') {
  const key = `${path} ${body.doc}`;
  let answer = await post(path, { ...body, answer: 'ask' });
  const changed = Boolean(answer.changedOnDisk);
  if (!changed && answer.question && body.name === undefined && agreed.has(key)) {
    answer = await post(path, { ...body, answer: 'ok', overwriteChanged: false });
  } else if (changed || answer.question) {
    const name = answer.question ? answer.question.name : '';
    const library = answer.question ? `${answer.question.caption} ${answer.question.text}` : '';
    const text = changed
      ? `${answer.message}.\nOverwrite replaces the file on disk with this version; Reload takes the file as it is now.`
      : `${name} exists. Replace it with this version?`;
    const choice = await ask(changed ? 'Changed on disk' : `Replace ${name}?`, `${text}${roundedNote}`, {
      ok: changed ? 'Overwrite' : 'Replace', alt: changed ? 'Reload' : null, cancel: 'Cancel', library,
    });
    if (choice === 'alt') {
      await reload();
      status('Reloaded from disk');
      return null;
    }
    if (choice !== 'ok') {
      status('Not saved: replacing the file was cancelled');
      return null;
    }
    answer = await post(path, { ...body, answer: 'ok', overwriteChanged: changed });
  } else if (!answer.saved && roundedNote) {
    status(roundedNote.trim());
  }
  if (answer.saved) {
    agreed.add(key);
    status(answer.rounded > 0
      ? `Saved; ${answer.rounded} coordinates were rounded to six digits`
      : 'Saved');
    return answer;
  }
  status('Not saved');
  return null;
}
