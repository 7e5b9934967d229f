// Saving through the library's safe save: a file changed on disk since it was opened is
// never replaced without the user's word, and the library's overwrite question is asked
// in the page. Resolves to the server's answer of the save, or null when nothing was
// written.
import { post } from './api.js';
import { ask } from './dialog.js';
import { status } from './bus.js';

export async function saveDocument(path, body, reload, roundedNote = '') {
  let overwriteChanged = false;
  let answer = await post(path, { ...body, answer: 'ask' });
  if (answer.changedOnDisk) {
    const choice = await ask('Changed on disk', answer.message,
      { ok: 'Overwrite', alt: 'Reload', cancel: 'Cancel' });
    if (choice === 'alt') {
      await reload();
      status('Reloaded from disk');
      return null;
    }
    if (choice !== 'ok') {
      status('Not saved');
      return null;
    }
    overwriteChanged = true;
    answer = await post(path, { ...body, answer: 'ask', overwriteChanged });
  }
  if (answer.question) {
    const text = `${answer.question.text}\n${answer.question.name}${roundedNote}`;
    const choice = await ask(answer.question.caption, text);
    if (choice !== 'ok') {
      status('Not saved: replacing the file was cancelled');
      return null;
    }
    answer = await post(path, { ...body, answer: 'ok', overwriteChanged });
  } else if (!answer.saved && roundedNote) {
    status(roundedNote.trim());
  }
  if (answer.saved) {
    status(answer.rounded > 0
      ? `Saved; ${answer.rounded} coordinates were rounded to six digits`
      : 'Saved');
    return answer;
  }
  status('Not saved');
  return null;
}
