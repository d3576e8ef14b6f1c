// Where the picture goes: the largest whole number of device pixels per
// game pixel that fits, with the buttons below the picture or, if that
// leaves it larger, beside it; in full screen, the picture alone. The
// canvas stays at game size and the browser scales it, placed and sized in
// whole device pixels so that every game pixel is the same square.
import { width, height } from './toeizan-picture.js';
import { focusGame } from './toeizan-input.js';

const canvas = document.getElementById('screen');
const form = document.getElementById('form');
const buttons = document.getElementById('buttons');
const hint = document.getElementById('hint');
const fullButton = document.getElementById('full');

export let zoom = 1;

const MARGIN = 8, GAP = 16;
export function layout() {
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
