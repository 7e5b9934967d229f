// The units drawn beside the pattern being edited (its seams): the ways a line draws it
// beside other patterns, offered in the editor's "as drawn beside" list.

const $ = (id) => document.getElementById(id);

// The definitions of the folder (from the catalogue), for the units drawn beside this one.
let definitions = [];

export function setSeamDefinitions(catalogue) {
  definitions = catalogue.definitions.filter((d) => Array.isArray(d.parts));
}

// The ways a line draws this pattern beside others: after itself (middle → middle), and
// for every definition that names it, its neighbours there (start → middle, middle → end).
function seamChoices(info) {
  const name = info ? info.name : '';
  // With no pattern open there is nothing beside it; an unnamed part is no neighbour.
  if (!name) return [];
  const choices = [{ label: 'itself (middle → middle)', before: name, after: name }];
  for (const d of definitions) {
    const [start, middle, end] = d.parts;
    if (middle === name) choices.push({ label: `${d.name}: start → middle → end`, before: start, after: end });
    if (start === name) choices.push({ label: `${d.name}: start → middle`, before: '', after: middle });
    if (end === name) choices.push({ label: `${d.name}: middle → end`, before: middle, after: '' });
  }
  return choices;
}

export function seamPatterns(info) {
  const choices = seamChoices(info);
  const choice = choices[Number($('seam-with').value)] || choices[0];
  if (!choice) return { before: '', after: '' };
  return { before: choice.before, after: choice.after };
}

export function fillSeamChoices(info) {
  const select = $('seam-with');
  const label = select.selectedOptions.length ? select.selectedOptions[0].textContent : '';
  select.replaceChildren(...seamChoices(info).map((choice, i) => {
    const option = document.createElement('option');
    option.value = String(i);
    option.textContent = choice.label;
    return option;
  }));
  const kept = [...select.options].find((o) => o.textContent === label);
  select.value = kept ? kept.value : '0';
}
