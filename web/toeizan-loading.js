// Loading: everything is asked for at once, and the bar follows the bytes
// of the large files.
const loading = document.getElementById('loading');
const progress = document.getElementById('progress');

const step = document.getElementById('step');

const expected = new Map(), received = new Map();

// Every byte is progress: index.html says so after long enough without.
// Once all have come, the wasm's compile is the step left, shown as one
// that moves by itself.
export function moved() {
  window.toeizanBoot.moved();
  let want = 0, got = 0;
  for (const [name, size] of expected) {
    want += size;
    got += Math.min(received.get(name) || 0, size);
  }
  if (want > 0 && got === want && step.dataset.step !== 'compile') {
    step.dataset.step = 'compile';
    step.textContent = '準備中… / Preparing…';
    progress.removeAttribute('value');
  } else if (want > 0 && got < want) {
    progress.value = got / want;
  }
}

export function stopLoading() {
  window.toeizanBoot.shown();
  loading.hidden = true;
}

// A fetch whose body is counted as it arrives, against its size (as
// stored: a compressed answer's Content-Length is less than its body).
export function fetchCounted(name, size) {
  expected.set(name, Number(size) || 0);
  return fetch(name).then((response) => {
    if (!response.ok || !response.body) return response;
    if (!expected.get(name) && !response.headers.get('Content-Encoding'))
      expected.set(name, Number(response.headers.get('Content-Length')) || 0);
    const reader = response.body.getReader();
    const body = new ReadableStream({
      async pull(controller) {
        const { done, value } = await reader.read();
        if (done) {
          controller.close();
          return;
        }
        received.set(name, (received.get(name) || 0) + value.byteLength);
        moved();
        controller.enqueue(value);
      },
      cancel(reason) {
        return reader.cancel(reason);
      },
    });
    return new Response(body, { status: response.status, headers: response.headers });
  });
}
