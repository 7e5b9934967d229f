// What both editors show the same way: the document's flags, the findings of the check,
// and the notice of a file open read-only with its offer to convert it. All as text.
import { ask } from './dialog.js';

// flags: [text, class] pairs.
export function showFlags(element, flags) {
  element.replaceChildren(...flags.map(([text, cls]) => {
    const span = document.createElement('span');
    span.className = `flag ${cls}`;
    span.textContent = text;
    return span;
  }));
}

export function showLines(list, lines) {
  list.replaceChildren(...lines.map((line) => {
    const li = document.createElement('li');
    li.textContent = line;
    return li;
  }));
}

// The notice of a read-only file; its button asks, listing what converting would lose,
// and then calls reopen(name, true).
export function readOnlyNotice(notice, info, buttonId, reopen) {
  notice.replaceChildren();
  notice.hidden = !info.readOnly;
  if (!info.readOnly) return;
  if (info.readOnlyReason) {
    // Nothing to convert: the file itself may only be read (it has other names).
    const reason = document.createElement('span');
    reason.textContent = `Open ${info.readOnlyReason}.`;
    notice.append(reason);
    return;
  }
  const text = document.createElement('span');
  text.textContent = 'The library does not read all of this file, so it is open read-only. ';
  const button = document.createElement('button');
  button.type = 'button';
  button.id = buttonId;
  button.textContent = 'Convert to edit…';
  button.addEventListener('click', async () => {
    const choice = await ask('Convert the file?',
      `Saving keeps only what the library reads. What would be lost:\n${(info.lost || info.findings).join('\n')}`,
      { ok: 'Convert' });
    if (choice === 'ok') await reopen(info.name, true);
  });
  notice.append(text, button);
}
