// Keys, touches, the mouse, pads and 「退陣」, passed on to the game as they
// come; the game decides what they mean.
import { KEY_DOWN, KEY_UP, POINTERS, PAD, LET_GO, REPEAT, ESC, SPACE } from './toeizan-events.js';
import { post } from './toeizan-clock.js';
import { ended } from './toeizan-ending.js';

const canvas = document.getElementById('screen');
const quitButton = document.getElementById('quit');

export function focusGame() {
  canvas.focus({ preventScroll: true });
}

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
  focusGame();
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
  // A whole key press: a release alone is dropped as one whose press the
  // game never saw.
  post(KEY_DOWN, ESC);
  post(KEY_UP, ESC);
  focusGame();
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
