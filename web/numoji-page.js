'use strict';

(() => {
  const form = document.getElementById('Form1');
  const text1 = document.getElementById('Text1');
  const text2 = document.getElementById('Text2');
  const message = document.getElementById('message');

  function fail(japanese, english) {
    form.hidden = true;
    message.textContent = `${japanese} / ${english}`;
    message.hidden = false;
  }

  // Whole device pixels per window pixel, the largest that fits: the window
  // is 222 x 73 with its border and caption around the 216 x 49 client area.
  const outer = {width: 222, height: 73};
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const view = document.documentElement;
    const device = {width: view.clientWidth * ratio, height: view.clientHeight * ratio};
    const zoom = Math.max(1, Math.floor(Math.min(device.width / outer.width, device.height / outer.height)));
    // A box scrolled along its text stays at the same place in it when the
    // text grows or shrinks with the zoom.
    const boxes = [text1, text2];
    const along = boxes.map(b => b.scrollLeft / Math.max(1, b.scrollWidth - b.clientWidth));
    form.style.setProperty('--u', `${zoom / ratio}px`);
    boxes.forEach((b, i) => { b.scrollLeft = along[i] * (b.scrollWidth - b.clientWidth); });
    // Centred on a whole device pixel, so that every edge stays crisp.
    const left = Math.max(0, Math.floor((device.width - outer.width * zoom) / 2));
    const top = Math.max(0, Math.floor((device.height - outer.height * zoom) / 2));
    form.style.left = `${left / ratio}px`;
    form.style.top = `${top / ratio}px`;
  }
  layout();
  window.addEventListener('resize', layout);
  form.classList.add('ready');

  // Typing goes on after the 1, as in the desktop window.
  text1.focus();
  text1.setSelectionRange(text1.value.length, text1.value.length);

  let audio = null;
  function beep() {
    try {
      audio = audio || new AudioContext();
      if (audio.state === 'suspended')
        audio.resume();
      const t = audio.currentTime;
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      tone.frequency.value = 880;
      gain.gain.setValueAtTime(0.2, t);
      gain.gain.exponentialRampToValueAtTime(0.001, t + 0.12);
      tone.connect(gain).connect(audio.destination);
      tone.start(t);
      tone.stop(t + 0.12);
    } catch (e) {
      // A page without sound still converts.
    }
  }

  if (window.location.protocol === 'file:') {
    fail('このページはファイルから直接は開けません。ウェブサーバーから配信してください' +
         '(例: このフォルダで python3 -m http.server を実行し、http://localhost:8000/numoji.html を開く)。',
         'This page cannot run from a file: it must be served by a web server' +
         ' (for example, run python3 -m http.server in this folder and open http://localhost:8000/numoji.html).');
    return;
  }
  if (typeof WebAssembly !== 'object' || typeof createNumoji !== 'function') {
    fail('このブラウザでは漢数字を動かせません（WebAssembly に対応していません）。',
         'This browser cannot run 漢数字: it does not support WebAssembly.');
    return;
  }

  const numerals = createNumoji({
    printErr: () => {},
  }).catch(() => {
    fail('numoji.wasm を読み込めませんでした。ページを読み込み直してください。',
         'numoji.wasm could not be loaded; reload the page.');
    return null;
  });

  // Text2's text for Text1's: the numerals, or the refusal. The text is
  // copied into the module's heap, which grows for a long paste.
  function text2For(module, text) {
    const size = module.lengthBytesUTF8(text) + 1;
    const input = module._malloc(size);
    if (!input)
      return null;
    try {
      module.stringToUTF8(text, input, size);
      return module.UTF8ToString(module._numoji_text2_for(input));
    } finally {
      module._free(input);
    }
  }

  text1.addEventListener('keydown', event => {
    // The Enter that confirms an input method's composition is the input
    // method's: it arrives as composing, or with the key code 229.
    if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229)
      return;
    const text = text1.value;
    beep();
    numerals.then(module => {
      if (!module)
        return;
      const result = text2For(module, text);
      if (result !== null) {
        text2.value = result;
        text2.scrollLeft = 0;
      }
    });
  });
})();
