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

// ---- the workspace ----

// The document in the middle: the pattern's canvas or the scene's, each with its fields in
// the column on the right. Opening a document brings its canvas to the middle; the tabs
// switch by hand. `data-document` on the body says which is shown.
export function showDocument(kind) {
  const scene = kind === 'scene';
  document.getElementById('pattern-work').hidden = scene;
  document.getElementById('shape-panel').hidden = scene;
  document.getElementById('scene-work').hidden = !scene;
  document.getElementById('scene-side').hidden = !scene;
  document.getElementById('tab-pattern').setAttribute('aria-selected', String(!scene));
  document.getElementById('tab-scene').setAttribute('aria-selected', String(scene));
  document.body.dataset.document = scene ? 'scene' : 'pattern';
}

// A panel folds to its heading; the catalogue and the right-hand column hide and show
// from the header, giving their room to the canvas.
export function setUpWorkspace() {
  const $ = (id) => document.getElementById(id);
  showDocument('pattern');
  $('tab-pattern').addEventListener('click', () => showDocument('pattern'));
  $('tab-scene').addEventListener('click', () => showDocument('scene'));
  // Whatever opens a document (the catalogue, New, Save as) names it in its heading; a
  // heading drawn again with the same name (a redraw, a save) moves nothing.
  for (const [id, kind] of [['pattern-name', 'pattern'], ['scene-name', 'scene']]) {
    const name = $(id);
    let shown = name.textContent.trim();
    new MutationObserver(() => {
      const now = name.textContent.trim();
      if (now && now !== shown) showDocument(kind);
      shown = now;
    }).observe(name, { childList: true, characterData: true, subtree: true });
  }
  for (const button of document.querySelectorAll('button.fold')) {
    button.addEventListener('click', () => {
      const panel = $(button.dataset.fold);
      const folded = panel.classList.toggle('folded');
      button.setAttribute('aria-expanded', String(!folded));
      button.title = folded ? 'Unfold the panel' : 'Fold the panel';
    });
  }
  for (const [id, cls] of [['toggle-catalogue', 'no-catalogue'], ['toggle-side', 'no-side']]) {
    $(id).addEventListener('click', () => {
      const hidden = document.body.classList.toggle(cls);
      $(id).setAttribute('aria-pressed', String(!hidden));
    });
  }
  setUpMenus();
}

// The tool bars' menus (details.menu): one open at a time, its panel kept inside the
// window; a button pressed or a box ticked in it closes it, as does Escape or a press
// anywhere else (that press still does its own work there).
function setUpMenus() {
  const menus = [...document.querySelectorAll('details.menu')];
  const close = (menu) => { menu.open = false; };
  for (const menu of menus) {
    const panel = menu.querySelector('.menu-panel');
    menu.addEventListener('toggle', () => {
      if (!menu.open) return;
      for (const other of menus) if (other !== menu) close(other);
      panel.style.left = '0px';
      const over = panel.getBoundingClientRect().right - (document.documentElement.clientWidth - 4);
      if (over > 0) panel.style.left = `${-over}px`;
    });
    panel.addEventListener('click', (event) => {
      if (event.target.closest('button')) close(menu);
    });
    panel.addEventListener('change', (event) => {
      if (event.target.matches('input[type=checkbox], select')) close(menu);
    });
    menu.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || !menu.open) return;
      close(menu);
      menu.querySelector('summary').focus();
      event.stopPropagation();
    });
  }
  document.addEventListener('pointerdown', (event) => {
    for (const menu of menus) if (menu.open && !menu.contains(event.target)) close(menu);
  }, true);
}
