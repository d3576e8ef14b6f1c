// Where the picture goes: the largest whole number of device pixels per
// game pixel that fits, with the buttons below the picture or, if that
// leaves it larger, beside it; in full screen, the picture alone. The
// canvas stays at game size and the browser scales it, placed and sized in
// whole device pixels so that every game pixel is the same square.
import { width, height } from './toeizan-picture.js';
import { focusGame } from './toeizan-input.js';

const canvas = document.getElementById('screen');
const title = document.getElementById('title');
const form = document.getElementById('form');
const side = document.getElementById('side');
const buttons = document.getElementById('buttons');
const hint = document.getElementById('hint');
const fullButton = document.getElementById('full');

export let zoom = 1;

const MARGIN = 8, GAP = 16;
// The picture at zoom z; under it, the row of hint and buttons as wide as
// the picture and no wider.
// Beside it, the row keeps the width it wrapped to below.
function size(z, ratio, below, besideWidth = '') {
  for (const picture of [canvas, title]) {
    picture.style.width = width * z / ratio + 'px';
    picture.style.height = height * z / ratio + 'px';
  }
  side.style.width = below ? canvas.style.width : besideWidth;
}
export function layout() {
  if (!width || form.classList.contains('alone')) return;
  const ratio = window.devicePixelRatio || 1;
  const root = document.documentElement;
  const full = !!document.fullscreenElement;
  document.body.classList.toggle('full', full);
  const vw = root.clientWidth, vh = root.clientHeight;
  const fit = (w, h) => Math.max(1, Math.floor(Math.min(w * ratio / width, h * ratio / height)));
  let beside = false, besideWidth = '';
  if (full) {
    zoom = fit(vw, vh);
  } else {
    // Below: the row under the picture wraps to its width, so how tall it
    // is depends on the zoom; the largest that leaves room for it.
    form.classList.remove('beside');
    let below = fit(vw - 2 * MARGIN, vh - 2 * MARGIN);
    for (; below > 1; --below) {
      size(below, ratio, true);
      if (height * below / ratio + GAP + side.getBoundingClientRect().height <= vh - 2 * MARGIN) break;
    }
    const b = buttons.getBoundingClientRect();
    const h = hint.hidden ? { width: 0, height: 0 } : hint.getBoundingClientRect();
    besideWidth = Math.ceil(Math.max(b.width, h.width));
    const across = fit(vw - 2 * MARGIN - GAP - besideWidth, vh - 2 * MARGIN);
    besideWidth += 'px';
    beside = across > below;
    zoom = Math.max(below, across);
  }
  form.classList.toggle('beside', beside);
  size(zoom, ratio, !beside && !full, beside ? besideWidth : '');
  const w = width * zoom / ratio, h = height * zoom / ratio;
  const box = full ? { width: w, height: h } : form.getBoundingClientRect();
  // In whole device pixels, counted as such: a CSS length times the ratio
  // is a whole number only give or take a rounding error.
  const place = (room, size) => Math.max(0, Math.floor((Math.round(room * ratio) - Math.round(size * ratio)) / 2)) / ratio;
  // Beside, the picture itself is centred when the buttons still fit to
  // its right.
  const centred = place(vw, w);
  form.style.left = (beside && centred + box.width <= vw - MARGIN ? centred : place(vw, box.width)) + 'px';
  form.style.top = place(vh, box.height) + 'px';
  // A window too small even at zoom 1 scrolls instead of cutting it off;
  // its scroll bars take room, so the place is found again.
  const scrolls = box.width > vw || box.height > vh;
  if (root.classList.contains('scrolls') !== scrolls) {
    root.classList.toggle('scrolls', scrolls);
    layout();
  }
}

// The title's picture, placed as the game will be, from the start; the
// hint has its room from the start too.
if (navigator.maxTouchPoints > 0) hint.hidden = false;
if (!window.toeizanBoot.over) {
  form.hidden = false;
  layout();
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

// Full screen: the picture alone at its largest whole zoom, on black.
if (!document.fullscreenEnabled) fullButton.hidden = true;
fullButton.addEventListener('pointerdown', (event) => event.preventDefault());
fullButton.addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else document.documentElement.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
  focusGame();
});
document.addEventListener('fullscreenchange', () => {
  fullButton.setAttribute('aria-pressed', document.fullscreenElement ? 'true' : 'false');
  layout();
});
