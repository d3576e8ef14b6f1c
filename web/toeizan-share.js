// 「共有」 and watch mode. The game keeps the run it plays; 「共有」 packs it
// into a link (#run=…) and offers the script as a file too. A page opened
// with such a link plays the run back instead of a game: the player's keys
// do not steer it, and it can be paused, started again or played oneself
// on the same seed.
import { pack, unpack, parseRunText, runText, BadRun } from './toeizan-run.js';
import { setPaused } from './toeizan-clock.js';
import { focusGame } from './toeizan-input.js';
import { layout } from './toeizan-layout.js';

// Longer links are cut by some programs that pass them on: the file then.
export const LINK_LIMIT = 8000;
export const RUN_FILE = '/run.txt';

const $ = (id) => document.getElementById(id);
const line = $('runline');
const shareButton = $('share');
const runFile = $('runfile');
const pauseButton = $('pause');
const restartButton = $('restart');
const challenge = $('challenge');
const saveButton = $('save');

// The line and the buttons take room from the picture: placed afresh. The
// loading's progress has that place until the game is shown.
let gameShown = false;
// What the line says of the run; the animation's progress passes over it
// and gives it back, as it is by then.
let state = '';
function say(text, passing = false) {
  if (!passing) state = text;
  line.textContent = text;
  if (!gameShown) return;
  line.hidden = false;
  layout();
}

function challengeLink(seed) {
  return location.pathname + (seed === undefined || seed === null ? '' : '?seed=' + seed);
}

// The link's run, or why there is none; null without a link.
export const watch = (() => {
  const m = /^#run=(.*)$/s.exec(location.hash);
  if (!m) return null;
  try {
    const run = unpack(m[1]);
    return { run, text: runText(run) };
  } catch (error) {
    if (!(error instanceof BadRun)) throw error;
    return { bad: error.message, seed: error.seed };
  }
})();

// The game's command line.
export function gameArguments(params) {
  if (watch && watch.run) return ['--play', RUN_FILE];
  return params.has('seed') ? ['--seed', params.get('seed')] : [];
}

// A link that cannot be played says so and offers the seed's game instead;
// true when the page must not start the game.
export function refuseBadLink() {
  if (!watch || watch.run) return false;
  const what = watch.bad === 'cut' ? 'このリンクは途中で切れていて、記録を再生できません。 / This link is cut short; its run cannot be played.'
    : watch.bad === 'other packing' ? 'このリンクは別の版の形式で、この版では再生できません。 / This link is of another build and cannot be played here.'
      : 'このリンクは壊れていて、記録を再生できません。 / This link is damaged; its run cannot be played.';
  window.toeizanBoot.fail(what);
  challenge.href = challengeLink(watch.seed);
  challenge.hidden = false;
  $('again').hidden = true;
  return true;
}

export function writeRun(FS) {
  if (watch && watch.run) FS.writeFile(RUN_FILE, watch.text);
}

// The game's run so far, as its script.
export function currentRunText() {
  return window.Module.UTF8ToString(window.Module._toeizan_run_text());
}

export function linkFor(text) {
  return location.origin + location.pathname + location.search + '#run=' + pack(parseRunText(text));
}

let fileUrl = null;
function offerFile(text) {
  if (fileUrl) URL.revokeObjectURL(fileUrl);
  fileUrl = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  runFile.href = fileUrl;
  runFile.hidden = false;
}

function share() {
  const text = currentRunText();
  if (!text) return;
  offerFile(text);
  const link = linkFor(text);
  focusGame();
  if (link.length > LINK_LIMIT) {
    say('この記録はリンクにするには長すぎます。記録ファイルを送ってください。 / This run is too long for a link: send the file.');
    return;
  }
  const copied = () => say('リンクをコピーしました。 / The link has been copied.');
  const shown = () => say(link);
  if (navigator.share) {
    navigator.share({ title: '灯影斬', url: link }).catch(() => {});
  } else if (navigator.clipboard && window.isSecureContext) {
    navigator.clipboard.writeText(link).then(copied, shown);
  } else {
    shown();
  }
}

export function runStarted() {
  if (watch) return;
  shareButton.hidden = false;
  layout();
}

// The end of a playback, with the game's verdict, in both languages as
// the rest of the page.
const VERDICTS = { '記録どおり': 'As recorded', '記録と違います': 'Not as recorded',
  '別の版で作られた記録です': 'A run of another build' };
export let outcome = null;
export function runFinished(digest, presents, verdict, asRecorded, stopped) {
  outcome = { digest, presents, verdict, asRecorded, stopped };
  pauseButton.hidden = true;
  say(stopped ? '再生を止めました / Stopped' : verdict + (VERDICTS[verdict] ? ' / ' + VERDICTS[verdict] : ''));
}

// The run's animation, made by the replay tool in a worker that is fetched
// only now; downloaded once it is done.
export let animation = null;
function saveAnimation() {
  saveButton.disabled = true;
  const worker = new Worker('toeizan-apng-worker.js');
  const total = watch.run.presents;
  say('アニメーションを作っています… / Making the animation… 0%', true);
  worker.onmessage = ({ data }) => {
    if (data.progress !== undefined) {
      say('アニメーションを作っています… / Making the animation… ' +
          Math.min(99, Math.floor(100 * data.progress / Math.max(1, total))) + '%', true);
      return;
    }
    worker.terminate();
    saveButton.disabled = false;
    if (data.error) {
      say('アニメーションを作れませんでした。 / The animation could not be made. (' + data.error + ')');
      return;
    }
    animation = data.png;
    const url = URL.createObjectURL(new Blob([data.png], { type: 'image/apng' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = 'toeizan-run.png';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    say(state);
  };
  worker.postMessage({ text: watch.text });
}

// The line while the run plays; a run of another build keeps saying so.
let playingLine = '再生中 / Playing';
export function runOfOtherBuild() {
  playingLine = '別の版で作られた記録です。同じ場面にならないことがあります。 / A run of another build: it may play out differently.';
  say(playingLine);
}

// The game is shown: the watch's line and buttons come with it.
export function gameShownNow() {
  gameShown = true;
  if (watch && watch.run) {
    for (const element of [challenge, pauseButton, restartButton, saveButton, runFile]) element.hidden = false;
    if (outcome) pauseButton.hidden = true;
  }
  if (state) say(state);
}

export function setUpShare() {
  shareButton.addEventListener('click', share);
  if (!watch || !watch.run) return;
  document.body.classList.add('watching');
  $('quit').hidden = true;
  say(playingLine);
  challenge.href = challengeLink(watch.run.seed);
  offerFile(watch.text);
  runFile.hidden = true;
  let paused = false;
  pauseButton.addEventListener('click', () => {
    paused = !paused;
    setPaused(paused);
    pauseButton.textContent = paused ? '再生' : '一時停止';
    pauseButton.setAttribute('aria-pressed', String(paused));
    say(paused ? '一時停止中 / Paused' : playingLine);
  });
  restartButton.addEventListener('click', () => location.reload());
  saveButton.addEventListener('click', saveAnimation);
}
