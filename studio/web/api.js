// Requests to the studio's server. Every change is a POST with a JSON body; the access
// token travels in its cookie.

export class ApiError extends Error {
  constructor(status, message, body = null) {
    super(message);
    this.status = status;
    this.body = body;
  }
}

async function answer(response) {
  const type = response.headers.get('Content-Type') || '';
  if (type.startsWith('application/json')) {
    const body = await response.json();
    if (!response.ok) throw new ApiError(response.status, body.error || response.statusText, body);
    return body;
  }
  if (!response.ok) throw new ApiError(response.status, (await response.text()).trim());
  return response.blob();
}

export async function post(path, body) {
  const response = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    credentials: 'same-origin',
  });
  return answer(response);
}

export async function get(path) {
  return answer(await fetch(path, { credentials: 'same-origin' }));
}
