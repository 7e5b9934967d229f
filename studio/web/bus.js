// The small event bus between the panes: "catalogue-changed", "pattern-changed",
// "status".
export const bus = new EventTarget();

export function emit(name, detail) {
  bus.dispatchEvent(new CustomEvent(name, { detail }));
}

export function on(name, handler) {
  bus.addEventListener(name, (event) => handler(event.detail));
}

export function status(text, isError = false) {
  emit('status', { text, isError });
}
