// Keyboard shortcuts that work anywhere on the page. Each pane registers the keys it
// answers; a key goes to the pane the user last worked in (pressed the pointer in, or
// moved the focus into). While a text field has the focus only Ctrl+S and Escape reach the
// pane, so that typing, Delete and the field's own undo stay the field's. Nothing reaches
// a pane while a modal dialog is open.

const panes = new Map();   // name -> { element, handler }
let active = null;

// handler(key, event) answers true when it took the key; `key` is the event's key as
// "Ctrl+Shift+Z", "Delete", "L", ... (Ctrl also for the Mac's Cmd).
export function registerPane(name, element, handler) {
  panes.set(name, { element, handler });
  if (active === null) active = name;
  const activate = () => { active = name; };
  element.addEventListener('pointerdown', activate, true);
  element.addEventListener('focusin', activate);
}

export function activePane() { return active; }

export function keyName(event) {
  let key = event.key.length === 1 ? event.key.toUpperCase() : event.key;
  if (key === ' ') key = 'Space';
  const parts = [];
  if (event.ctrlKey || event.metaKey) parts.push('Ctrl');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey && key.length > 1) parts.push('Shift');
  if (event.shiftKey && key.length === 1 && /[A-Z]/.test(key)) parts.push('Shift');
  parts.push(key);
  return parts.join('+');
}

function typing(target) {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target.tagName === 'TEXTAREA' || target.tagName === 'SELECT') return true;
  if (target.tagName !== 'INPUT') return false;
  return !['button', 'checkbox', 'radio', 'color', 'range', 'submit', 'reset'].includes(target.type);
}

function modalOpen() {
  return [...document.querySelectorAll('dialog')].some((d) => d.open && d.id !== 'help');
}

export function setUpShortcuts() {
  const help = document.getElementById('help');
  document.getElementById('show-help').addEventListener('click', () => help.show());
  document.getElementById('help-close').addEventListener('click', () => help.close());
  document.addEventListener('keydown', async (event) => {
    if (event.defaultPrevented || event.isComposing || modalOpen()) return;
    const key = keyName(event);
    if (key === 'Escape' && help.open) {
      help.close();
      event.preventDefault();
      return;
    }
    const inField = typing(event.target);
    if (inField && key !== 'Ctrl+S' && key !== 'Escape') return;
    if (!inField && key === '?') {
      event.preventDefault();
      if (help.open) help.close(); else help.show();
      return;
    }
    const pane = panes.get(active);
    if (!pane) return;
    if (inField && key === 'Ctrl+S') {
      // The field's change is sent before the save, as leaving the field sends it.
      event.target.blur();
    }
    if (pane.handler(key, event)) event.preventDefault();
  });
}
