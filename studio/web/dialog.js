// The page's own question box: the title and the text are shown as text. Resolves to
// "ok", "alt" or "cancel".
const dialog = () => document.getElementById('dialog');

// `library`: the library's own words of the question (Japanese), shown beside the page's.
// `input`: a text to edit in the dialog (a file name), read with dialogInput() after it.
// `details`: lines shown as they are, below the text (what differs between two files).
export function ask(title, text, { ok = 'OK', alt = null, cancel = 'Cancel', library = '', input = null, details = '' } = {}) {
  const box = dialog();
  const field = document.getElementById('dialog-input');
  field.hidden = input === null;
  field.value = input === null ? '' : input;
  document.getElementById('dialog-title').textContent = title;
  document.getElementById('dialog-text').textContent = text;
  const words = document.getElementById('dialog-library');
  words.textContent = library;
  words.hidden = library === '';
  const shown = document.getElementById('dialog-details');
  shown.textContent = details;
  shown.hidden = details === '';
  const okButton = document.getElementById('dialog-ok');
  const altButton = document.getElementById('dialog-alt');
  const cancelButton = document.getElementById('dialog-cancel');
  okButton.textContent = ok;
  cancelButton.textContent = cancel;
  altButton.hidden = alt === null;
  if (alt !== null) altButton.textContent = alt;
  return new Promise((resolve) => {
    const done = (choice) => {
      for (const [button, handler] of handlers) button.removeEventListener('click', handler);
      box.removeEventListener('cancel', onCancel);
      field.removeEventListener('keydown', onEnter);
      box.close();
      resolve(choice);
    };
    const handlers = [
      [okButton, () => done('ok')],
      [altButton, () => done('alt')],
      [cancelButton, () => done('cancel')],
    ];
    const onCancel = (event) => { event.preventDefault(); done('cancel'); };
    const onEnter = (event) => { if (event.key === 'Enter') { event.preventDefault(); done('ok'); } };
    for (const [button, handler] of handlers) button.addEventListener('click', handler);
    box.addEventListener('cancel', onCancel);
    field.addEventListener('keydown', onEnter);
    box.showModal();
    if (input !== null) {
      field.focus();
      field.select();
    }
  });
}

export function dialogInput() {
  return document.getElementById('dialog-input').value.trim();
}
