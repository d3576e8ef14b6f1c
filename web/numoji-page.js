'use strict';

(() => {
  const form = document.getElementById('Form1');
  const text1 = document.getElementById('Text1');
  const text2 = document.getElementById('Text2');
  const message = document.getElementById('message');
  const modes = document.getElementById('modes');
  const writer = document.getElementById('writer');

  function fail(japanese, english) {
    form.hidden = true;
    modes.hidden = true;
    writer.hidden = true;
    message.textContent = `${japanese} / ${english}`;
    message.hidden = false;
  }

  // Whole device pixels per window pixel, the largest that fits: the window
  // is 222 x 73 with its border and caption around the 216 x 49 client area.
  const outer = {width: 222, height: 73};
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const view = document.documentElement;
    // Below the choice of mode along the top.
    const bar = modes.offsetHeight;
    const device = {width: view.clientWidth * ratio, height: (view.clientHeight - bar) * ratio};
    const zoom = Math.max(1, Math.floor(Math.min(device.width / outer.width, device.height / outer.height)));
    // A box scrolled along its text stays at the same place in it when the
    // text grows or shrinks with the zoom.
    const boxes = [text1, text2];
    const along = boxes.map(b => b.scrollLeft / Math.max(1, b.scrollWidth - b.clientWidth));
    form.style.setProperty('--u', `${zoom / ratio}px`);
    boxes.forEach((b, i) => { b.scrollLeft = along[i] * (b.scrollWidth - b.clientWidth); });
    // Centred on a whole device pixel, so that every edge stays crisp.
    const left = Math.max(0, Math.floor((device.width - outer.width * zoom) / 2));
    const top = Math.floor(bar * ratio) + Math.max(0, Math.floor((device.height - outer.height * zoom) / 2));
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

  // A string handed to the module with its length, so that a NUL in it is
  // text, and the UTF-8 it gives back, NULs and all; the text is copied into
  // the module's heap, which grows for a long paste.
  const decoder = new TextDecoder();
  function call(module, text, convert) {
    const size = module.lengthBytesUTF8(text) + 1;
    const input = module._malloc(size);
    if (!input)
      return null;
    try {
      module.stringToUTF8(text, input, size);
      const output = convert(input, size - 1);
      return decoder.decode(module.HEAPU8.subarray(output, output + module._numoji_result_length()));
    } finally {
      module._free(input);
    }
  }

  // Text2's text for Text1's: the numerals, or why not.
  function text2For(module, text) {
    return call(module, text, (input, length) => module._numoji_text2_for(input, length));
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

  // Text1 takes 1,000 characters (UTF-16 units, as the window counts them):
  // an edit that would make it longer is refused whole, with a beep and the
  // reason in Text2, never cut to fit (a cut number is a wrong one).
  const text1Limit = 1000;
  let accepted = {value: text1.value, start: text1.selectionStart, end: text1.selectionEnd};
  function remember() {
    accepted = {value: text1.value, start: text1.selectionStart, end: text1.selectionEnd};
  }
  function refuseLength() {
    beep();
    numerals.then(module => {
      if (module)
        text2.value = module.UTF8ToString(module._numoji_length_refusal());
    });
  }
  text1.addEventListener('beforeinput', event => {
    const data = event.data ?? (event.dataTransfer ? event.dataTransfer.getData('text/plain') : '');
    const kept = text1.value.length - (text1.selectionEnd - text1.selectionStart);
    if (event.inputType.startsWith('insert') && kept + data.length > text1Limit && event.cancelable) {
      event.preventDefault();
      refuseLength();
    }
  });
  text1.addEventListener('input', () => {
    // What beforeinput could not stop (an input method's text) is undone.
    if (text1.value.length > text1Limit) {
      text1.value = accepted.value;
      text1.setSelectionRange(accepted.start, accepted.end);
      refuseLength();
    }
    remember();
  });
  text1.addEventListener('select', remember);
  text1.addEventListener('keyup', remember);
  text1.addEventListener('pointerup', remember);

  // 文章 mode: running text converted as it is typed, the form and the
  // direction chosen, the result copied with a button.
  const modeNumber = document.getElementById('mode-number');
  const modeText = document.getElementById('mode-text');
  const source = document.getElementById('source');
  const converted = document.getElementById('converted');
  const direction = document.getElementById('direction');
  const formChoice = document.getElementById('form');
  const status = document.getElementById('writer-status');

  function showMode(textMode) {
    form.hidden = textMode;
    writer.hidden = !textMode;
    modeNumber.setAttribute('aria-selected', String(!textMode));
    modeText.setAttribute('aria-selected', String(textMode));
    if (textMode) {
      convertText();
      source.focus();
      // The example is there to be typed or pasted over.
      if (source.value === source.defaultValue)
        source.select();
    } else {
      layout();
      text1.focus();
    }
  }
  modeNumber.addEventListener('click', () => showMode(false));
  modeText.addEventListener('click', () => showMode(true));

  function convertText() {
    const toDigits = direction.value === 'digits';
    // The form is how digits become kanji; kanji become plain digits.
    formChoice.disabled = toDigits;
    const text = source.value;
    numerals.then(module => {
      if (!module || source.value !== text)
        return;
      const body = call(module, text,
        (input, length) => module._numoji_convert_text(input, length, toDigits ? 1 : 0, Number(formChoice.value)));
      if (body === null)
        return;
      const lines = module.UTF8ToString(module._numoji_long_number_lines()).split('\n').filter(Boolean);
      converted.value = body;
      status.textContent = lines.length ? `${lines.join('、')} 行目: 16桁以上の数はそのままにしました` : '';
    });
  }
  source.addEventListener('input', convertText);
  direction.addEventListener('change', convertText);
  formChoice.addEventListener('change', convertText);

  document.getElementById('copy').addEventListener('click', () => {
    const said = () => { status.textContent = '写しました'; };
    const byHand = () => {
      converted.select();
      if (document.execCommand('copy'))
        said();
      else
        status.textContent = '写せませんでした。選んでから写してください';
    };
    if (navigator.clipboard && window.isSecureContext)
      navigator.clipboard.writeText(converted.value).then(said, byHand);
    else
      byHand();
  });
})();
