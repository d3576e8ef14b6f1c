// The queue of input events and the game's clock. Input is passed on in
// order; a wait in progress ends at the next event. The clock stands still
// while the page is hidden, and waits end only once it is shown again: the
// game goes on from the same frame. A run being watched pauses the same way.
import { LET_GO } from './toeizan-events.js';

const events = [];
let wake = null;
let closed = false;

export function post(kind, value) {
  if (closed) return;
  events.push(kind << 24 | value);
  if (wake) wake();
}

// At the end: nothing more reaches the game.
export function close() {
  closed = true;
  events.length = 0;
}

export function nextEvent() {
  return events.length > 0 ? events.shift() : -1;
}

let hiddenSince = null, hiddenTotal = 0, paused = false;
const resumes = [];

export function now() {
  return (hiddenSince === null ? performance.now() : hiddenSince) - hiddenTotal;
}

function hide() {
  if (hiddenSince !== null) return;
  hiddenSince = performance.now();
  post(LET_GO, 0);
}

function unhide() {
  if (hiddenSince === null || document.visibilityState === 'hidden' || paused) return;
  hiddenTotal += performance.now() - hiddenSince;
  hiddenSince = null;
  for (const resume of resumes.splice(0)) resume();
}

export function setPaused(pause) {
  paused = pause;
  if (pause) hide();
  else unhide();
}

document.addEventListener('visibilitychange', () => (document.visibilityState === 'hidden' ? hide() : unhide()));
window.addEventListener('pagehide', hide);
window.addEventListener('pageshow', unhide);
document.addEventListener('freeze', hide);
document.addEventListener('resume', unhide);
if (document.visibilityState === 'hidden') hide();

// Resolves after ms, or at the next input event; a negative ms waits for
// the event alone, with no timer to wake the page.
export function wait(ms) {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      wake = null;
      if (hiddenSince === null) resolve();
      else resumes.push(resolve);
    };
    const timer = ms >= 0 ? setTimeout(done, ms) : undefined;
    wake = done;
    if (events.length > 0) done();
  });
}
