// Messages and the end of the game: the picture stays, 「もう一度」 comes
// in place of the buttons, and nothing reaches the game any more.
import { close } from './toeizan-clock.js';

const message = document.getElementById('message');

export let shown = false;  // the game's picture is on the page
export let ended = false;
export let gameStarted = false;  // the game's code runs

export function markShown() {
  shown = true;
}

export function markStarted() {
  gameStarted = true;
}

export function showMessage(text) {
  message.textContent = text;
  message.hidden = false;
}

// The page's own end (index.html), which also ends a load that failed
// before any of these scripts ran.
export function end(status) {
  if (ended) return;
  ended = true;
  close();
  window.toeizanBoot.end(status, shown);
}

export function fail(text) {
  if (ended) return;
  showMessage(text);
  end(1);
}

// A failure once the game runs is a crash, not a load that failed.
export function crashed(what) {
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
