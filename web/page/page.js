// The page around the game: it starts the game when the page may run its
// threads, draws the pixels the game hands over, appends what the game says
// to the live region, shows message boxes as a dialog and hands the keys to
// the game as the window does.
'use strict';

(() => {
  const SCREEN_WIDTH = 640;
  const SCREEN_HEIGHT = 400;
  const TRANSCRIPT_PATH = '/nightledger-transcript.txt';
  const RELOAD_FLAG = 'nightledger-isolation-reload';
  // Bits 1 << StateKey of the locks (core/key_codes.h).
  const LOCK_BITS = { ScrollLock: 1 << 0, CapsLock: 1 << 7, NumLock: 1 << 8 };
  // Keys the browser keeps for itself as well (reload, full screen, its
  // tools): the game reads them, the browser still acts on them.
  const BROWSER_KEYS = new Set(['F5', 'F11', 'F12']);

  const $ = (id) => document.getElementById(id);
  const body = document.body;
  const params = new URLSearchParams(location.search);
  const forcedScale = params.get('scale') === '1' ? 1 : 0;

  // ---- Isolation ---------------------------------------------------------------

  // Why the game cannot start, in words, where the screen would be.
  function tellCannotStart(text) {
    const note = $('not-isolated');
    note.textContent = text;
    note.hidden = false;
    $('loading').hidden = true;
  }

  function tellNotIsolated(why) {
    tellCannotStart(why + ' The game needs its threads, which a browser allows only on a page that is ' +
      'cross-origin isolated. Open the game through a web server: run "bash tools/play-web.sh" and open the ' +
      'address it gives, or serve the folder with the headers "Cross-Origin-Opener-Policy: same-origin" and ' +
      '"Cross-Origin-Embedder-Policy: require-corp" (over HTTPS or on localhost the page\'s service worker ' +
      'adds them itself).');
  }

  function whenIsolated(start) {
    if (window.crossOriginIsolated) {
      sessionStorage.removeItem(RELOAD_FLAG);
      // Some browsers (WebKitGTK) isolate the page and still keep shared
      // memory from it; the game would wait at "Loading" for ever.
      if (typeof SharedArrayBuffer === 'undefined') {
        tellCannotStart('This browser does not give the page the shared memory the game\'s threads need, ' +
          'although the page is cross-origin isolated. Play in another browser: the game has been tried in ' +
          'Chromium and Firefox.');
        return;
      }
      start();
      return;
    }
    if (location.protocol === 'file:') {
      tellNotIsolated('This page was opened as a file, not from a web server.');
      return;
    }
    if (!window.isSecureContext || !('serviceWorker' in navigator)) {
      tellNotIsolated('This page is not cross-origin isolated, and this browser cannot make it so here.');
      return;
    }
    if (sessionStorage.getItem(RELOAD_FLAG)) {
      sessionStorage.removeItem(RELOAD_FLAG);
      tellNotIsolated('This page is not cross-origin isolated, and its service worker could not make it so.');
      return;
    }
    navigator.serviceWorker.register('sw.js').then((registration) => {
      const reload = () => {
        sessionStorage.setItem(RELOAD_FLAG, '1');
        location.reload();
      };
      if (navigator.serviceWorker.controller) reload();
      else navigator.serviceWorker.addEventListener('controllerchange', reload);
      if (registration.active && !navigator.serviceWorker.controller) reload();
    }, () => tellNotIsolated('This page is not cross-origin isolated, and its service worker could not start.'));
  }

  // ---- The screen ----------------------------------------------------------------

  const screen = $('screen');
  // Desynchronized: drawn straight to what is shown, not committed through
  // the page's compositor frame by frame (the countdown draws thirty times
  // a second; in Chromium this halves what each drawing costs).
  const screenContext = screen.getContext('2d', { alpha: false, desynchronized: true });
  const picture = document.createElement('canvas');  // the screen at scale 1
  picture.width = SCREEN_WIDTH;
  picture.height = SCREEN_HEIGHT;
  const pictureContext = picture.getContext('2d', { alpha: false });
  let scale = 1;

  // The largest whole scale whose device pixels fit the page (at least 1).
  function fittingScale() {
    if (forcedScale) return forcedScale;
    const ratio = window.devicePixelRatio || 1;
    const room = $('stage').clientWidth * ratio;
    const height = Math.max(window.innerHeight * 0.7, 200) * ratio;
    return Math.max(1, Math.floor(Math.min(room / picture.width, height / picture.height)));
  }

  function showPicture() {
    const ratio = window.devicePixelRatio || 1;
    scale = fittingScale();
    const width = picture.width * scale;
    const height = picture.height * scale;
    if (screen.width !== width || screen.height !== height) {
      screen.width = width;
      screen.height = height;
    }
    screen.style.width = width / ratio + 'px';
    screen.style.height = height / ratio + 'px';
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(picture, 0, 0, width, height);
  }

  // Pixels rows top..bottom, columns left..right of the game's raster
  // (RGBA in the game's memory at `address`, `width` x `height`).
  function blit(heap, address, width, height, left, top, right, bottom) {
    if (picture.width !== width || picture.height !== height) {
      picture.width = width;
      picture.height = height;
    }
    const columns = right - left + 1;
    const rows = bottom - top + 1;
    const area = new ImageData(columns, rows);
    for (let row = 0; row < rows; ++row) {
      const from = address + ((top + row) * width + left) * 4;
      area.data.set(heap.subarray(from, from + columns * 4), row * columns * 4);
    }
    pictureContext.putImageData(area, left, top);
    Module._web_blit_done();
    // Only the cells that changed are scaled anew (the countdown's, thirty
    // times a second), unless the scale must change.
    if (fittingScale() !== scale || screen.width !== picture.width * scale) {
      showPicture();
      return;
    }
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(picture, left, top, columns, rows, left * scale, top * scale, columns * scale, rows * scale);
  }

  // ---- What is heard ----------------------------------------------------------------

  const heard = $('heard');
  // The words of the last wait that said any: how the game ended, at its end.
  let lastWords = [];

  function countWait(state) {
    body.dataset.wait = state;
    body.dataset.waits = String(Number(body.dataset.waits) + 1);
  }

  function hear(text, count, wait) {
    const lines = count === 0 ? [] : text.split('\n');
    const added = document.createDocumentFragment();
    for (const line of lines) {
      const paragraph = document.createElement('p');
      paragraph.textContent = line;
      added.appendChild(paragraph);
    }
    heard.appendChild(added);
    heard.scrollTop = heard.scrollHeight;
    if (wait >= 0) {
      const words = lines.filter((line) => line !== '' && line !== '>' && line !== '[Press Enter]');
      if (words.length) lastWords = words;
      $('loading').hidden = true;
      countWait(wait === 1 ? 'line' : 'key');
    }
  }

  // ---- Message boxes --------------------------------------------------------------------

  const box = $('box');
  let stateBeforeBox = 'loading';
  let escapeAnswer = -1;

  function answerBox(result) {
    if (!box.open) return;
    box.close();
    body.dataset.wait = stateBeforeBox;
    Module._web_box_answer(result);
    focusGame();
  }

  function showBox(text, caption, labels, results) {
    $('box-caption').textContent = caption;
    $('box-text').textContent = text;
    const buttons = $('box-buttons');
    buttons.textContent = '';
    const answers = results.split(' ').map(Number);
    labels.split('\n').forEach((label, index) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.addEventListener('click', () => answerBox(answers[index]));
      buttons.appendChild(button);
    });
    escapeAnswer = answers[answers.length - 1];
    stateBeforeBox = body.dataset.wait;
    box.showModal();
    buttons.firstChild.focus();  // the default button
    countWait('box');
  }

  box.addEventListener('cancel', (event) => {
    event.preventDefault();
    answerBox(escapeAnswer);
  });

  // ---- The end ------------------------------------------------------------------------------

  function gameEnded(code, line) {
    let how = 'The game stopped (code ' + code + ').';
    if (code === 0) how = lastWords.length ? 'The game is over: ' + lastWords.join(' ') : 'The game is over.';
    if (code === 3) how = 'The game stopped on a run-time error.';
    $('ended-how').textContent = how + (line ? ' ' + line : '');
    $('ended').hidden = false;
    if (box.open) box.close();
    body.dataset.wait = 'ended';
    $('play-again').focus();
  }

  // ---- Keys -----------------------------------------------------------------------------------

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  function locksOf(event) {
    let bits = 0;
    for (const [name, bit] of Object.entries(LOCK_BITS)) if (event.getModifierState(name)) bits |= bit;
    return bits;
  }

  // A control of the page (a button) keeps the keys that work it.
  function keyWorksControl(event) {
    const target = event.target;
    const control = target instanceof HTMLElement && target.matches('button, a, summary');
    return event.key === 'Tab' || (control && (event.key === 'Enter' || event.key === ' '));
  }

  function handKey(event, down) {
    if (!gameRunning() || box.open) return;
    if (event.isComposing || event.key === 'Unidentified' || event.key === 'Process') return;
    if (keyWorksControl(event)) return;
    if (down && event.altKey && event.key === 'Enter') {
      event.preventDefault();
      if (!event.repeat) toggleFullScreen();
      return;
    }
    if (down && (event.key === 'F2' || event.key === 'F4') && !event.altKey && !event.ctrlKey) {
      event.preventDefault();
      if (event.key === 'F2') Module._web_time_left();
      else Module._web_again();
      return;
    }
    if (!down && (event.key === 'F2' || event.key === 'F4')) return;
    const read = Module.ccall('web_key', 'number', ['string', 'string', 'number', 'number'],
      [event.key, event.code, down ? 1 : 0, locksOf(event)]);
    if (read && !BROWSER_KEYS.has(event.key)) event.preventDefault();
  }

  function gameRunning() {
    const state = body.dataset.wait;
    return state === 'line' || state === 'key' || state === 'box';
  }

  // Where the game's keys are read: the screen, unless the player chose the
  // text input (an on-screen keyboard types only into an edit field). The
  // screen is the default because a focused edit field blinks its caret,
  // which alone costs an idle page more than the rest of the wait.
  let keyboardHome = 'stage';

  function focusGame() {
    $(keyboardHome).focus({ preventScroll: true });
  }

  function listen() {
    document.addEventListener('keydown', (event) => handKey(event, true));
    document.addEventListener('keyup', (event) => handKey(event, false));
    for (const id of ['stage', 'type-here']) $(id).addEventListener('focus', () => { keyboardHome = id; });
    // Text from an on-screen keyboard, which gives no usable key events.
    $('type-here').addEventListener('input', (event) => {
      const input = event.target;
      if (gameRunning() && input.value) Module.ccall('web_type_text', null, ['string'], [input.value]);
      input.value = '';
    });
    window.addEventListener('focus', () => Module._web_focus(1));
    window.addEventListener('blur', () => Module._web_focus(0));
    window.addEventListener('resize', showPicture);
    // These two answer into the live region and hand the keys back to the
    // game, so the next Enter is a command, not the button again.
    $('time-left').addEventListener('click', () => {
      Module._web_time_left();
      focusGame();
    });
    $('say-again').addEventListener('click', () => {
      Module._web_again();
      focusGame();
    });
    $('full-screen').addEventListener('click', toggleFullScreen);
    $('save-transcript').addEventListener('click', saveTranscript);
    $('play-again').addEventListener('click', () => location.reload());
  }

  // ---- Transcript ------------------------------------------------------------------------------

  function transcript() {
    if (!Module._web_transcript) return '';
    const address = Module.ccall('web_transcript', 'number', ['string'], [TRANSCRIPT_PATH]);
    if (!address) return '';
    const text = Module.UTF8ToString(address);
    Module._free(address);
    return text;
  }

  function saveTranscript() {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([transcript()], { type: 'text/plain;charset=utf-8' }));
    link.download = 'nightledger-transcript.txt';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }

  window.nightledgerTranscript = transcript;
  // The test site's box (a run-time error's), for the dialog's tests.
  window.nightledgerTestBox = (style) => {
    if (Module._web_test_box) Module._web_test_box(style);
  };

  // ---- Start --------------------------------------------------------------------------------------

  function start() {
    window.Module = {
      nlHear: hear,
      nlBlit: blit,
      nlBox: showBox,
      nlTitle: (title) => {
        $('game-title').textContent = title;
        document.title = title.includes('Nightledger') ? title : title + ' - Nightledger';
      },
      nlToggleFullScreen: toggleFullScreen,
      onGameEnded: gameEnded,
      // A start that fails (no threads, no memory) says so, not "Loading".
      onAbort: (what) => {
        if (body.dataset.wait === 'loading') tellCannotStart('The game could not start in this browser: ' + what);
      },
      printErr: (text) => console.error(text),
    };
    listen();
    showPicture();
    focusGame();
    const script = document.createElement('script');
    script.src = 'nightledger.js';
    script.onerror = () => tellNotIsolated('The game could not be loaded.');
    document.body.appendChild(script);
  }

  whenIsolated(start);
})();
