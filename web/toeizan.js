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
  currentRunText, linkFor, outcome, gameShownNow, animation } from './toeizan-share.js';

const canvas = document.getElementById('screen');
const title = document.getElementById('title');

const page = {
  setup,
  // The game's first complete title: the canvas takes the picture's place.
  show() {
    markShown();
    stopLoading();
    canvas.hidden = false;
    title.hidden = true;
    layout();
    focusGame();
    document.body.classList.add('playing');
    gameShownNow();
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
  get runAnimation() { return animation; },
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

  // The page names the files by their digests (make_site.py); the game
  // looks for them under their own names.
  const address = (entry) => entry.value;
  const gameName = (file) => file.replace(/\.[0-9a-f]{8}(\.[^.]+)$/, '$1');
  // The wasm is compiled as it arrives.
  const wasmEntry = document.getElementById('game-wasm');
  const wasm = fetchCounted(address(wasmEntry), wasmEntry.dataset.size);
  // A missing file is left out: the game says what is missing, as it does
  // on the desktop.
  const files = Array.from(document.querySelectorAll('data.game-file'), (entry) =>
    fetchCounted(address(entry), entry.dataset.size)
      .then((response) => (response.ok ? response.arrayBuffer() : null))
      .catch(() => null)
      .then((data) => [gameName(address(entry)), data]));

  const params = new URLSearchParams(window.location.search);
  window.Module = {
    toeizanPage: page,
    arguments: gameArguments(params),
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    instantiateWasm(imports, receive) {
      wasm.then((response) => {
        if (!response.ok) throw new Error(address(wasmEntry) + ': HTTP ' + response.status);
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
  script.src = address(document.getElementById('game-script'));
  script.onerror = () => fail('ゲームのファイル toeizan-game.js を読み込めませんでした。 / The game file toeizan-game.js could not be loaded.');
  // Anything but the game's code (an error page served as the file, say)
  // leaves no file system behind.
  script.onload = () => {
    if (!Module.FS) fail('ゲームのファイル toeizan-game.js が壊れています。 / The game file toeizan-game.js is damaged.');
  };
  document.body.appendChild(script);
}

// Once the title's picture has been painted (the frame after this one); a
// page loaded out of sight paints nothing, and need not wait.
if (document.visibilityState === 'hidden') setTimeout(start, 0);
else requestAnimationFrame(() => setTimeout(start, 0));
