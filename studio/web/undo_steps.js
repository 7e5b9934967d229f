// What an undo button says of the steps kept: the studio keeps every document's steps
// within its memory budget, the oldest going first.
// `keys`: the shortcut the button's title names, if any.
export function undoKept(info, keys = '') {
  const shortcut = keys ? ` (${keys})` : '';
  if (!info || info.undoSteps === undefined) return `Undo${shortcut}`;
  const steps = info.undoSteps;
  return `Undo${shortcut}: ${steps} step${steps === 1 ? '' : 's'} kept`;
}
