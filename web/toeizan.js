// The page's side of the game: the canvas, the keys and touches, the waits
// that hand the thread back to the browser, errors and the ending. The game
// itself (toeizan-game.js and its .wasm) calls in through Module.toeizanPage.
'use strict';

(function () {
  const WIDTH = 275, HEIGHT = 227;           // the window's client area in game pixels
  const DISPLAY = { x: 8, y: 8, w: 260, h: 212 };  // the display with its border

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const frame = document.createElement('canvas');  // one game pixel a pixel
  frame.width = WIDTH;
  frame.height = HEIGHT;
  const frameContext = frame.getContext('2d', { alpha: false });
  const quitButton = document.getElementById('quit');
  const again = document.getElementById('again');
  const message = document.getElementById('message');
  const form = document.getElementById('form');

  let zoom = 1;
  let shown = false;
  let ended = false;
  let lastFrame = null;

  // The Space key as the game queries it: down while held, and down once
  // more on the first query after a press that has already ended.
  let spaceDown = false, spacePressed = false;
  const keyUps = [];
  let wake = null;

  function changed() {
    if (wake) wake();
  }
  function pressSpace() {
    if (!spaceDown) spacePressed = true;
    spaceDown = true;
    changed();
  }
  function releaseSpace() {
    if (!spaceDown) return;
    spaceDown = false;
    keyUps.push(32);
    changed();
  }
  function keyUp(code) {
    keyUps.push(code);
    changed();
  }

  // The game's key codes: Esc 27, Space 32, letters as upper case, digits.
  function keyCode(event) {
    if (event.key === 'Escape' || event.key === 'Esc') return 27;
    if (event.code === 'Space' || event.key === ' ') return 32;
    const c = event.keyCode | 0;
    return c > 0 && c < 128 ? c : 0;
  }

  function isSpace(event) {
    return event.code === 'Space' || event.key === ' ';
  }

  window.addEventListener('keydown', (event) => {
    if (ended) return;
    if (isSpace(event) || event.key === 'Escape') event.preventDefault();  // no scrolling, no button press
    if (isSpace(event) && !event.repeat) pressSpace();
  });
  window.addEventListener('keyup', (event) => {
    if (ended) return;
    if (isSpace(event) || event.key === 'Escape') event.preventDefault();
    if (isSpace(event)) releaseSpace();
    else keyUp(keyCode(event));
  });
  // A key let go elsewhere never reaches us: losing the focus lets go of it.
  window.addEventListener('blur', () => releaseSpace());

  // Touching and holding the display is Space held; the last finger lifted
  // lets go of it. Cancelling the default stops zooming, scrolling, text
  // selection and the mouse events a touch would make.
  function touches(event) {
    if (ended) return;
    event.preventDefault();
    canvas.focus({ preventScroll: true });
    if (event.touches.length > 0 && event.type === 'touchstart') pressSpace();
    if (event.touches.length === 0) releaseSpace();
  }
  for (const type of ['touchstart', 'touchend', 'touchcancel'])
    canvas.addEventListener(type, touches, { passive: false });
  canvas.addEventListener('touchmove', (event) => event.preventDefault(), { passive: false });
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  canvas.addEventListener('mousedown', () => canvas.focus({ preventScroll: true }));

  // 「退陣」 is the Esc key, on the release of a press that began on it, by
  // mouse, pen or finger. It never takes the focus, so that Space keeps
  // going to the game.
  let quitPressed = false;
  quitButton.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    quitPressed = true;
    quitButton.classList.add('pressed');
  });
  quitButton.addEventListener('pointerleave', () => {
    quitPressed = false;
    quitButton.classList.remove('pressed');
  });
  quitButton.addEventListener('pointerup', () => {
    const pressed = quitPressed;
    quitPressed = false;
    quitButton.classList.remove('pressed');
    if (ended || !pressed) return;
    keyUp(27);
    canvas.focus({ preventScroll: true });
  });
  quitButton.addEventListener('touchstart', (event) => event.preventDefault(), { passive: false });

  // The largest whole number of device pixels per game pixel that fits,
  // with the button below the game or, if that leaves it larger, beside it.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const w = document.documentElement.clientWidth, h = document.documentElement.clientHeight;
    const button = quitButton.getBoundingClientRect();
    const gap = 8, margin = 8;
    const bw = button.width + gap, bh = button.height + gap;
    const fit = (width, height) => Math.max(1, Math.floor(Math.min(width * ratio / WIDTH, height * ratio / HEIGHT)));
    const below = fit(w - 2 * margin, h - 2 * margin - bh);
    const beside = fit(w - 2 * margin - bw, h - 2 * margin);
    zoom = Math.max(below, beside);
    form.classList.toggle('beside', beside > below);
    canvas.width = WIDTH * zoom;
    canvas.height = HEIGHT * zoom;
    canvas.style.width = (WIDTH * zoom / ratio) + 'px';
    canvas.style.height = (HEIGHT * zoom / ratio) + 'px';
    paint();
  }

  function paint() {
    context.imageSmoothingEnabled = false;
    if (lastFrame) frameContext.putImageData(lastFrame, 0, 0);
    context.drawImage(frame, 0, 0, canvas.width, canvas.height);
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

  function end() {
    ended = true;
    spaceDown = spacePressed = false;
    quitButton.hidden = true;
    again.hidden = false;
    // Stopped before the game was shown: the link goes under the message.
    if (!shown) {
      canvas.hidden = true;
      form.hidden = false;
    }
    document.body.classList.add('ended');
  }

  const page = {
    show() {
      shown = true;
      form.hidden = false;
      layout();
      canvas.focus({ preventScroll: true });
      document.body.classList.add('playing');
    },
    draw(rgba, width, height) {
      lastFrame = new ImageData(new Uint8ClampedArray(rgba), width, height);
      if (shown) paint();
    },
    spaceKey() {
      const result = spaceDown || spacePressed;
      spacePressed = false;
      return result;
    },
    nextKeyUp() {
      return keyUps.length > 0 ? keyUps.shift() : -1;
    },
    wait(ms) {
      if (keyUps.length > 0) return Promise.resolve();
      return new Promise((resolve) => {
        const done = () => { clearTimeout(timer); wake = null; resolve(); };
        const timer = setTimeout(done, ms);
        wake = done;
      });
    },
    error(text) {
      showMessage(text);
    },
    ended(status) {
      end();
    },
    // For the page's tests: the zoom and whether the game has ended.
    get zoom() { return zoom; },
    get isEnded() { return ended; },
  };

  function fail(text) {
    showMessage(text);
    end();
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('このブラウザは WebAssembly に対応していないため、遊べません。 / This browser cannot run WebAssembly, which the game needs.');
    return;
  }

  const params = new URLSearchParams(window.location.search);
  const files = ['tz-grp.bmp', 'toeizan-mincho.ttf'];
  let failed = false;

  window.Module = {
    toeizanPage: page,
    arguments: params.has('seed') ? ['--seed', params.get('seed')] : [],
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    // A missing file is left out: the game says what is missing, as it does
    // on the desktop.
    preRun: [() => {
      Module.addRunDependency('files');
      Module.FS.mkdir('/game');
      Promise.all(files.map((name) =>
        fetch(name).then((response) => response.ok ? response.arrayBuffer() : null)
          .catch(() => null)
          .then((data) => {
            if (data) Module.FS.writeFile('/game/' + name, new Uint8Array(data));
          })))
        .then(() => Module.removeRunDependency('files'));
    }],
    onAbort: (what) => {
      if (failed) return;
      failed = true;
      fail('ゲームを読み込めませんでした。 / The game could not be loaded. (' + what + ')');
    },
  };

  const script = document.createElement('script');
  script.src = 'toeizan-game.js';
  script.onerror = () => fail('ゲームのファイル toeizan-game.js を読み込めませんでした。 / The game file toeizan-game.js could not be loaded.');
  document.body.appendChild(script);
})();
