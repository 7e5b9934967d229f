// Requests to the studio's server. Every change is a POST with a JSON body; every request
// carries the access token in its Authorization header. The token comes once in the
// address the studio printed; it is kept in this tab's own storage (its origin's: scheme,
// host and port), never in a cookie, which the browser would hand to every port of the
// host. Opening the printed address again gives a tab the token anew.

import { emit } from './bus.js';

const kTokenKey = 'filigra-studio-token';

function takeToken() {
  const address = new URL(window.location.href);
  const given = address.searchParams.get('token');
  if (given) {
    window.sessionStorage.setItem(kTokenKey, given);
    address.searchParams.delete('token');
    // Out of the address bar and the history.
    window.history.replaceState(window.history.state, '', address.pathname + address.search + address.hash);
  }
  return window.sessionStorage.getItem(kTokenKey) || '';
}

const token = takeToken();

function headers(extra = {}) {
  return { ...extra, Authorization: `Bearer ${token}` };
}

export class ApiError extends Error {
  constructor(status, message, body = null) {
    super(message);
    this.status = status;
    this.body = body;
  }
}

// The studio's warning that its journal of unsaved changes cannot be written, told to the
// page ("journal-warning": the text, or '' once it can again).
let journalWarning = '';
function noteJournal(response) {
  const header = response.headers.get('X-Filigra-Journal-Warning');
  let text = '';
  try {
    text = header ? decodeURIComponent(header) : '';
  } catch (error) {
    text = header;
  }
  if (text !== journalWarning) {
    journalWarning = text;
    emit('journal-warning', text);
  }
}

async function answer(response) {
  noteJournal(response);
  const type = response.headers.get('Content-Type') || '';
  if (type.startsWith('application/json')) {
    const body = await response.json();
    if (!response.ok) throw new ApiError(response.status, body.error || response.statusText, body);
    return body;
  }
  if (!response.ok) throw new ApiError(response.status, (await response.text()).trim());
  return response.blob();
}

// This page's own name, new at every load: the documents it opens are its own, and only
// its own unsaved documents are drawn into its previews; every other drawing takes the
// files as they are on disk.
const pageName = Array.from(window.crypto.getRandomValues(new Uint8Array(16)),
  (b) => b.toString(16).padStart(2, '0')).join('');

export async function post(path, body) {
  const sent = body && typeof body === 'object' && !Array.isArray(body) ? { page: pageName, ...body } : body;
  const response = await fetch(path, {
    method: 'POST',
    headers: headers({ 'Content-Type': 'application/json' }),
    body: JSON.stringify(sent),
    credentials: 'omit',
  });
  return answer(response);
}

export async function get(path) {
  return answer(await fetch(path, { headers: headers(), credentials: 'omit' }));
}
