// The small event bus between the panes: "catalogue-changed", "pattern-changed",
// "status".
export const bus = new EventTarget();

export function emit(name, detail) {
  bus.dispatchEvent(new CustomEvent(name, { detail }));
}

export function on(name, handler) {
  bus.addEventListener(name, (event) => handler(event.detail));
}

// The status line says what the last action did. An error stays until something else is
// said, or until a later request of the same kind goes through (`clearError`), so an old
// refusal is not left standing beside a change that worked.
let showingError = false;

export function status(text, isError = false) {
  showingError = isError;
  emit('status', { text, isError });
}

export function clearError() {
  if (showingError) status('');
}
