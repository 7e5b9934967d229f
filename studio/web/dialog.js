// The page's own question box: the title and the text are shown as text. Resolves to
// "ok", "alt" or "cancel".
const dialog = () => document.getElementById('dialog');

// `library`: the library's own words of the question (Japanese), shown beside the page's.
export function ask(title, text, { ok = 'OK', alt = null, cancel = 'Cancel', library = '' } = {}) {
  const box = dialog();
  document.getElementById('dialog-title').textContent = title;
  document.getElementById('dialog-text').textContent = text;
  const words = document.getElementById('dialog-library');
  words.textContent = library;
  words.hidden = library === '';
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
      box.close();
      resolve(choice);
    };
    const handlers = [
      [okButton, () => done('ok')],
      [altButton, () => done('alt')],
      [cancelButton, () => done('cancel')],
    ];
    const onCancel = (event) => { event.preventDefault(); done('cancel'); };
    for (const [button, handler] of handlers) button.addEventListener('click', handler);
    box.addEventListener('cancel', onCancel);
    box.showModal();
  });
}
