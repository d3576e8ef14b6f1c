// The page's side of the game: loading, the canvas and its layout, the
// waits that hand the thread back to the browser, errors and the ending. It
// passes keys, touches and pad buttons on as they come; the game
// (toeizan-game.js and its .wasm, through Module.toeizanPage) decides what
// they mean.
'use strict';

(function () {
  // No byte for this long while loading, and the page says so.
  const STALL_MS = 30000;

  // The input events the game reads with nextEvent(): the kind in the top
  // byte, its value below (game/platform/web/web_platform.cpp).
  const KEY_DOWN = 1, KEY_UP = 2, POINTERS = 3, PAD = 4, LET_GO = 5;
  const REPEAT = 1 << 16;
  const ESC = 27, SPACE = 32;

  const canvas = document.getElementById('screen');
  // Not synchronised with the rest of the page's painting: half the main
  // thread's time per frame in Chromium (make bench-web).
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const quitButton = document.getElementById('quit');
  const fullButton = document.getElementById('full');
  const again = document.getElementById('again');
  const message = document.getElementById('message');
  const form = document.getElementById('form');
  const side = document.getElementById('side');
  const buttons = document.getElementById('buttons');
  const hint = document.getElementById('hint');
  const loading = document.getElementById('loading');
  const progress = document.getElementById('progress');

  let width = 0, height = 0;  // the client area, from the game
  let zoom = 1;
  let shown = false;
  let ended = false;
  let image = null;  // what the canvas shows, one game pixel a pixel
  let gameStarted = false;  // the game's code runs

  // Input, passed on in order; a wait in progress ends at the next event.
  const events = [];
  let wake = null;
  function post(kind, value) {
    if (ended) return;
    events.push(kind << 24 | value);
    if (wake) wake();
  }

  // The game's clock stands still while the page is hidden, and its waits
  // end only once it is shown again: the game goes on from the same frame.
  let hiddenSince = null, hiddenTotal = 0;
  const resumes = [];
  function now() {
    return (hiddenSince === null ? performance.now() : hiddenSince) - hiddenTotal;
  }
  function hide() {
    if (hiddenSince !== null) return;
    hiddenSince = performance.now();
    post(LET_GO, 0);
  }
  function unhide() {
    if (hiddenSince === null || document.visibilityState === 'hidden') return;
    hiddenTotal += performance.now() - hiddenSince;
    hiddenSince = null;
    for (const resume of resumes.splice(0)) resume();
  }
  document.addEventListener('visibilitychange', () => (document.visibilityState === 'hidden' ? hide() : unhide()));
  window.addEventListener('pagehide', hide);
  window.addEventListener('pageshow', unhide);
  document.addEventListener('freeze', hide);
  document.addEventListener('resume', unhide);
  if (document.visibilityState === 'hidden') hide();

  // Keys. Space and Esc neither scroll the page nor press a button; every
  // other key (F11 among them) keeps its meaning for the browser.
  function key(kind) {
    return (event) => {
      if (ended) return;
      const code = event.keyCode | 0;
      if (code === SPACE || code === ESC) event.preventDefault();
      post(kind, code | (kind === KEY_DOWN && event.repeat ? REPEAT : 0));
    };
  }
  window.addEventListener('keydown', key(KEY_DOWN));
  window.addEventListener('keyup', key(KEY_UP));
  // A key let go elsewhere never reaches us: losing the focus lets go of all.
  window.addEventListener('blur', () => post(LET_GO, 0));

  // Fingers and pens anywhere on the page but its buttons and link, and a
  // mouse button on the picture, press the game. Touch's implicit capture
  // sends each release to where it began, so every release is heard here.
  const pressing = new Set();
  function presses(event) {
    if (event.target.closest && event.target.closest('button, a, #message')) return false;
    return event.pointerType === 'mouse' ? event.target === canvas && event.button === 0 : true;
  }
  document.addEventListener('pointerdown', (event) => {
    if (ended || !presses(event)) return;
    event.preventDefault();
    canvas.focus({ preventScroll: true });
    pressing.add(event.pointerId);
    post(POINTERS, pressing.size);
  });
  function lift(event) {
    if (!pressing.delete(event.pointerId)) return;
    post(POINTERS, pressing.size);
  }
  for (const type of ['pointerup', 'pointercancel']) document.addEventListener(type, lift);
  document.addEventListener('contextmenu', (event) => {
    if (!event.target.closest('#message')) event.preventDefault();
  });

  // 「退陣」 is the Esc key, on the release of a press that began on it, by
  // mouse, pen or finger: sliding off it cancels, also for a finger, whose
  // implicit capture is let go. It never takes the focus, so that Space
  // keeps going to the game.
  let quitPressed = false;
  function unpress() {
    quitPressed = false;
    quitButton.classList.remove('pressed');
  }
  quitButton.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    if (quitButton.hasPointerCapture(event.pointerId)) quitButton.releasePointerCapture(event.pointerId);
    quitPressed = true;
    quitButton.classList.add('pressed');
  });
  quitButton.addEventListener('pointerleave', unpress);
  quitButton.addEventListener('pointercancel', unpress);
  quitButton.addEventListener('pointerup', () => {
    const pressed = quitPressed;
    unpress();
    if (ended || !pressed) return;
    post(KEY_UP, ESC);
    canvas.focus({ preventScroll: true });
  });

  // Full screen: the picture alone at its largest whole zoom, on black.
  if (!document.fullscreenEnabled) fullButton.hidden = true;
  fullButton.addEventListener('pointerdown', (event) => event.preventDefault());
  fullButton.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
    canvas.focus({ preventScroll: true });
  });
  document.addEventListener('fullscreenchange', () => {
    fullButton.setAttribute('aria-pressed', document.fullscreenElement ? 'true' : 'false');
    layout();
  });

  // Pads have no events for their buttons: they are looked at every frame
  // the browser draws, while any is connected.
  const padButtons = new Map();
  let padsWatched = false;
  function readPads() {
    const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()).filter((p) => p) : [];
    const present = new Set();
    for (const pad of pads) {
      present.add(pad.index);
      let bits = 0;
      pad.buttons.forEach((button, i) => {
        if (i < 16 && button.pressed) bits |= 1 << i;
      });
      if ((padButtons.get(pad.index) || 0) !== bits) post(PAD, (pad.index & 0xFF) << 16 | bits);
      padButtons.set(pad.index, bits);
    }
    for (const index of padButtons.keys()) {
      if (present.has(index)) continue;
      padButtons.delete(index);
      post(PAD, (index & 0xFF) << 16);
    }
    padsWatched = present.size > 0 && !ended;
    if (padsWatched) requestAnimationFrame(readPads);
  }
  window.addEventListener('gamepadconnected', () => {
    if (!padsWatched) readPads();
  });

  // The largest whole number of device pixels per game pixel that fits,
  // with the buttons below the picture or, if that leaves it larger, beside
  // it; in full screen, the picture alone. The canvas stays at game size and
  // the browser scales it, placed and sized in whole device pixels so that
  // every game pixel is the same square.
  const MARGIN = 8, GAP = 16;
  function layout() {
    if (!width || form.hidden) return;
    const ratio = window.devicePixelRatio || 1;
    const root = document.documentElement;
    const full = !!document.fullscreenElement;
    document.body.classList.toggle('full', full);
    const vw = root.clientWidth, vh = root.clientHeight;
    const fit = (w, h) => Math.max(1, Math.floor(Math.min(w * ratio / width, h * ratio / height)));
    let beside = false;
    if (full) {
      zoom = fit(vw, vh);
    } else {
      const b = buttons.getBoundingClientRect();
      const h = hint.hidden ? { width: 0, height: 0 } : hint.getBoundingClientRect();
      const below = fit(vw - 2 * MARGIN, vh - 2 * MARGIN - GAP - Math.max(b.height, h.height));
      const across = fit(vw - 2 * MARGIN - GAP - Math.max(b.width, h.width), vh - 2 * MARGIN);
      beside = across > below;
      zoom = Math.max(below, across);
    }
    form.classList.toggle('beside', beside);
    const w = width * zoom / ratio, h = height * zoom / ratio;
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    const box = full ? { width: w, height: h } : form.getBoundingClientRect();
    const place = (room, size) => Math.max(0, Math.floor((room - size) / 2 * ratio)) / ratio;
    form.style.left = place(vw, box.width) + 'px';
    form.style.top = place(vh, box.height) + 'px';
    // A window too small even at zoom 1 scrolls instead of cutting it off;
    // its scroll bars take room, so the place is found again.
    const scrolls = box.width > vw || box.height > vh;
    if (root.classList.contains('scrolls') !== scrolls) {
      root.classList.toggle('scrolls', scrolls);
      layout();
    }
  }

  window.addEventListener('resize', layout);
  if (window.matchMedia) {
    // A change of devicePixelRatio (zooming, another screen) fires no resize.
    const watch = () => {
      const query = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
      query.addEventListener('change', () => { layout(); watch(); }, { once: true });
    };
    watch();
  }

  function showMessage(text) {
    message.textContent = text;
    message.hidden = false;
  }

  let stallTimer = null;
  function stopLoading() {
    clearTimeout(stallTimer);
    stallTimer = null;
    loading.hidden = true;
  }

  function end(status) {
    if (ended) return;
    ended = true;
    stopLoading();
    events.length = 0;
    quitButton.hidden = true;
    fullButton.hidden = true;
    hint.hidden = true;
    // A bad seed is the link's own: again without it.
    again.href = status === 2 ? window.location.pathname : '';
    again.hidden = false;
    // Stopped before the game was shown: the link goes under the message.
    if (!shown) {
      canvas.hidden = true;
      form.hidden = false;
      form.classList.add('alone');
    }
    document.body.classList.add('ended');
  }

  function fail(text) {
    if (ended) return;
    showMessage(text);
    end(1);
  }

  // A failure once the game runs is a crash, not a load that failed.
  function crashed(what) {
    if (shown)
      fail('ゲームが止まりました。「もう一度」で始めからやり直せます。 / The game stopped. ' +
           'Press もう一度 to start again.' + (what ? ' (' + what + ')' : ''));
    else
      fail('ゲームを読み込めませんでした。 / The game could not be loaded.' + (what ? ' (' + what + ')' : ''));
  }
  window.addEventListener('unhandledrejection', (event) => {
    if (gameStarted) crashed(String(event.reason && event.reason.message || event.reason));
  });
  window.addEventListener('error', (event) => {
    if (gameStarted) crashed(event.message);
  });

  const page = {
    setup(w, h) {
      width = w;
      height = h;
      canvas.width = w;
      canvas.height = h;
      image = new ImageData(w, h);
    },
    show() {
      shown = true;
      stopLoading();
      if (navigator.maxTouchPoints > 0) hint.hidden = false;
      form.hidden = false;
      layout();
      canvas.focus({ preventScroll: true });
      document.body.classList.add('playing');
      registerServiceWorker();
    },
    // Only the rows that changed, and of them only the columns that did,
    // are put on the canvas.
    draw(rgba, w, h) {
      const next = new Uint32Array(rgba.buffer, rgba.byteOffset, w * h);
      const last = new Uint32Array(image.data.buffer);
      let top = h, bottom = -1, left = w, right = -1;
      for (let y = 0, row = 0; y < h; ++y, row += w) {
        let x0 = 0;
        while (x0 < w && next[row + x0] === last[row + x0]) ++x0;
        if (x0 === w) continue;
        let x1 = w - 1;
        while (next[row + x1] === last[row + x1]) --x1;
        last.set(next.subarray(row + x0, row + x1 + 1), row + x0);
        if (top === h) top = y;
        bottom = y;
        left = Math.min(left, x0);
        right = Math.max(right, x1);
      }
      if (bottom >= 0) context.putImageData(image, 0, 0, left, top, right - left + 1, bottom - top + 1);
    },
    nextEvent() {
      return events.length > 0 ? events.shift() : -1;
    },
    now,
    wait(ms) {
      return new Promise((resolve) => {
        const done = () => {
          clearTimeout(timer);
          wake = null;
          if (hiddenSince === null) resolve();
          else resumes.push(resolve);
        };
        const timer = setTimeout(done, ms);
        wake = done;
        if (events.length > 0) done();
      });
    },
    error(text) {
      showMessage(text);
    },
    ended(status) {
      end(status);
    },
    // For the page's tests: the zoom and whether the game has ended.
    get zoom() { return zoom; },
    get isEnded() { return ended; },
  };

  if (window.location.protocol === 'file:') {
    fail('このページはファイルから直接は開けません。ウェブサーバーから配信してください' +
         '(例: このフォルダで python3 -m http.server を実行し、http://localhost:8000/ を開く)。' +
         ' / This page cannot run from a file: it must be served by a web server' +
         ' (for example, run python3 -m http.server in this folder and open http://localhost:8000/).');
    return;
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('このブラウザは WebAssembly に対応していないため、遊べません。 / This browser cannot run WebAssembly, which the game needs.');
    return;
  }

  // Loading: everything is asked for at once, the wasm compiled as it
  // arrives, and the bar follows the bytes of the three large files.
  const expected = new Map(), received = new Map();
  function stalled() {
    fail('読み込みが止まったままです。接続を確かめて、もう一度読み込んでください。' +
         ' / Loading has stalled; check the connection and try again.');
  }
  function moved() {
    clearTimeout(stallTimer);
    if (!shown && !ended) stallTimer = setTimeout(stalled, STALL_MS);
    let want = 0, got = 0;
    for (const [name, size] of expected) {
      want += size;
      got += Math.min(received.get(name) || 0, size);
    }
    if (want > 0) progress.value = got / want;
  }
  function fetchCounted(name) {
    return fetch(name).then((response) => {
      if (!response.ok || !response.body) return response;
      const size = Number(response.headers.get('Content-Length')) || 0;
      if (size > 0) expected.set(name, size);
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
  moved();

  const wasm = fetchCounted('toeizan-game.wasm');
  // A missing file is left out: the game says what is missing, as it does
  // on the desktop.
  const files = ['tz-grp.bmp', 'toeizan-mincho.ttf'].map((name) =>
    fetchCounted(name)
      .then((response) => (response.ok ? response.arrayBuffer() : null))
      .catch(() => null)
      .then((data) => [name, data]));

  const params = new URLSearchParams(window.location.search);
  window.Module = {
    toeizanPage: page,
    arguments: params.has('seed') ? ['--seed', params.get('seed')] : [],
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    instantiateWasm(imports, receive) {
      wasm.then((response) => {
        if (!response.ok) throw new Error('toeizan-game.wasm: HTTP ' + response.status);
        // Served as anything else, the browser refuses to compile it streamed.
        if ((response.headers.get('Content-Type') || '').startsWith('application/wasm'))
          return WebAssembly.instantiateStreaming(response, imports);
        return response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
      }).then((result) => {
        if (ended) return;
        gameStarted = true;
        receive(result.instance, result.module);
      }).catch((error) => crashed(String(error && error.message || error)));
      return {};
    },
    preRun: [() => {
      Module.addRunDependency('files');
      Module.FS.mkdir('/game');
      Promise.all(files).then((loaded) => {
        for (const [name, data] of loaded)
          if (data) Module.FS.writeFile('/game/' + name, new Uint8Array(data));
        Module.removeRunDependency('files');
      });
    }],
    onAbort: (what) => crashed(String(what)),
  };

  const script = document.createElement('script');
  script.src = 'toeizan-game.js';
  script.onerror = () => fail('ゲームのファイル toeizan-game.js を読み込めませんでした。 / The game file toeizan-game.js could not be loaded.');
  // Anything but the game's code (an error page served as the file, say)
  // leaves no file system behind.
  script.onload = () => {
    if (!Module.FS) fail('ゲームのファイル toeizan-game.js が壊れています。 / The game file toeizan-game.js is damaged.');
  };
  document.body.appendChild(script);

  // Offline play after the first visit; asked for once the game is up, so
  // that it never competes with loading.
  function registerServiceWorker() {
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  }
})();
