// The page's side of the game: it loads the game (toeizan-game.js and its
// .wasm) and hands it Module.toeizanPage, through which the game draws,
// reads the input and waits.
import { now, wait, nextEvent } from './toeizan-clock.js';
import { fail, crashed, end, showMessage, markShown, markStarted, ended } from './toeizan-ending.js';
import { focusGame } from './toeizan-input.js';
import { layout, zoom } from './toeizan-layout.js';
import { fetchCounted, moved, stopLoading } from './toeizan-loading.js';
import { registerServiceWorker } from './toeizan-offline.js';
import { setup, draw } from './toeizan-picture.js';
import { gameArguments, refuseBadLink, writeRun, setUpShare, runStarted, runFinished, runOfOtherBuild,
  currentRunText, linkFor, outcome } from './toeizan-share.js';

const form = document.getElementById('form');
const hint = document.getElementById('hint');

const page = {
  setup,
  show() {
    markShown();
    stopLoading();
    if (navigator.maxTouchPoints > 0) hint.hidden = false;
    form.hidden = false;
    layout();
    focusGame();
    document.body.classList.add('playing');
    registerServiceWorker();
  },
  draw,
  nextEvent,
  now,
  wait,
  error: showMessage,
  ended: end,
  runStarted,
  runFinished,
  runOfOtherBuild,
  // For the page's tests: the run so far, its link, and a playback's end.
  runText: currentRunText,
  runLink: () => linkFor(currentRunText()),
  get runOutcome() { return outcome; },
  // For the page's tests: the zoom and whether the game has ended.
  get zoom() { return zoom; },
  get isEnded() { return ended; },
};

function start() {
  // Opened as a file, the page has said so already.
  if (window.toeizanBoot.over) return;
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('このブラウザは WebAssembly に対応していないため、遊べません。 / This browser cannot run WebAssembly, which the game needs.');
    return;
  }
  if (refuseBadLink()) return;
  setUpShare();
  moved();

  // The wasm is compiled as it arrives.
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
    arguments: gameArguments(params),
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
        markStarted();
        receive(result.instance, result.module);
      }).catch((error) => crashed(String(error && error.message || error)));
      return {};
    },
    preRun: [() => {
      Module.addRunDependency('files');
      Module.FS.mkdir('/game');
      writeRun(Module.FS);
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
}

start();
