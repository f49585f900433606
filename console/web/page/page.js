// The page around the program: the canvas it is painted into, its text
// mirror, the keyboard, pasted text, the on-screen keys and the speaker.
// The program calls in through `page` (backend.cpp); the page calls the
// program through its exported progresija_key and by starting main again.
var page = (function () {
  'use strict';

  var columns = 80, rows = 25, cellWidth = 8, cellHeight = 16;
  var frameWidth = columns * cellWidth, frameHeight = rows * cellHeight;
  // A VGA draws its underline cursor on scan lines 13 and 14 of a 16-line
  // cell. It turns it on and off 8.75 times a second; the page does so at
  // a text caret's pace on a GTK desktop (600 ms each way), since each
  // change costs the browser a frame, and a VGA's pace costs four times
  // what a text field's blinking caret does.
  var cursorTop = 13, cursorLines = 2, cursorBlinkMs = 600;
  var toneVolume = 0.1;
  var audioWakeAfterMs = 150;  // the pause after a burst of keys
  // A speaker quiet this long is put to sleep: a running audio context costs
  // the browser 10 to 20 ms of processor time a second with nothing to play.
  // The next key or beep wakes it, in the pause after it, as the first did.
  var audioRestAfterMs = 5000;
  var pageMargin = 16, keysMargin = 8;  // CSS pixels
  // Below this share of the room a whole multiple of the font's pixels
  // leaves unused, the screen fills the room instead.
  var wholeMultipleShare = 0.9;
  // The bits the program takes the modifiers and locks in; console/web/keys.hpp
  // names the same bits, and the two must match.
  var shiftBit = 1, ctrlBit = 2, altBit = 4, altGraphBit = 8, capsLockBit = 1, numLockBit = 2;
  var beepWords = 'Beep';

  // The program's WebAssembly is in the page, gzipped, in base64. It is
  // compiled as it is unpacked, on the browser's own threads, from the
  // start: the page lays itself out and the glue sets itself up meanwhile.
  // Data damaged on its way (a bad base64 character, a broken gzip stream)
  // rejects the compiling, as a program that does not compile does.
  function compileProgram() {
    try {
      var element = document.getElementById('program-wasm');
      var gzipped = bytesOfBase64(element.textContent);
      element.textContent = '';
      var unpacked = readUntilBroken(new Blob([gzipped]).stream().pipeThrough(new DecompressionStream('gzip')));
      return WebAssembly.compileStreaming(new Response(unpacked.stream, {
        headers: { 'Content-Type': 'application/wasm' }
      })).then(function (module) {
        if (unpacked.broken) throw unpacked.broken;
        return module;
      });
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // The bytes of `stream` as another stream that ends where `stream` broke
  // (gzip data that does not unpack), noting why in `broken`. Firefox
  // reports a broken stream under a Response as an error of the page,
  // besides failing the compiling; ended early, the program's bytes fail to
  // compile, or are refused for `broken` if they happen to.
  function readUntilBroken(stream) {
    var reader = stream.getReader();
    var result = { stream: null, broken: null };
    result.stream = new ReadableStream({
      pull: function (controller) {
        return reader.read().then(function (part) {
          if (part.done) controller.close(); else controller.enqueue(part.value);
        }, function (error) {
          result.broken = error;
          controller.close();
        });
      },
      cancel: function (reason) { return reader.cancel(reason).catch(function () {}); }
    });
    return result;
  }

  function bytesOfBase64(text) {
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
    var binary = atob(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  var compiled = compileProgram();
  compiled.catch(cannotRun);
  Module['instantiateWasm'] = function (imports, receiveInstance) {
    compiled
      .then(function (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) { receiveInstance(instance, module); });
      })
      .catch(cannotRun);
    return {};
  };

  // The program paints its 640x400 picture into a canvas of that size that
  // is never shown; the screen is a canvas as large as it shows, in device
  // pixels, which that picture is copied into, scaled, where it changed. So
  // the browser shows the screen's pixels as they are: a screen scaled as it
  // is shown costs browsers that draw without a graphics card the whole
  // scaled picture again each time anything over it, the cursor's blink
  // above all, changes.
  var frameCanvas = document.getElementById('frame');
  var frameContext = frameCanvas.getContext('2d', { alpha: false });
  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
  var mirror = document.getElementById('mirror');
  var spoken = document.getElementById('spoken');
  var endedLine = document.getElementById('ended');
  var touchKeys = document.getElementById('touch-keys');
  var copyButton = document.getElementById('copy-text');
  var lines = [];
  for (var row = 0; row < rows; row++) lines.push(mirror.appendChild(document.createElement('div')));
  // The rows changed since the screen was last read out, and whether the
  // program beeped meanwhile.
  var changedRows = [], beeped = false;
  var reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

  var frame = null;          // the program's pixels, as ImageData over its memory
  var frameAddress = 0;
  var cursor = { column: 1, row: 1, rgb: 0xAAAAAA, shown: false };
  var cursorElement = document.getElementById('cursor');
  var blinkTimer = 0, cursorLit = false;
  var keyWaiter = null;
  // Loading until the program runs; keys pressed meanwhile wait for it.
  var loading = true, running = false, ended = false;
  var earlyKeys = [], earlyKeysCapacity = 16384;  // as many as the program's own buffer holds
  // Whether the page has asked the audio context to run (it may still be
  // starting) and not to sleep since.
  var audio = null, audioAwake = false, tone = null, audioWaking = 0, audioResting = 0;
  // A tone asked for before the audio woke ({ hz, since, lengthMs }, the
  // length once it was stopped), and how late the last one started, by
  // which its end is put off.
  var waitingTone = null, toneLateMs = 0, lateToneEnd = 0;
  var firstFrameShown = false;

  function imageOfFrame(address) {
    // Made again when the program's memory grew and the old view went stale.
    if (!frame || frameAddress !== address || frame.data.buffer !== HEAPU8.buffer) {
      frame = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, address, frameWidth * frameHeight * 4),
                            frameWidth, frameHeight);
      frameAddress = address;
    }
    return frame;
  }

  // The cursor is a small element of its own over the canvas, and the blink
  // turns its opacity on and off: each blink repaints that one cell's
  // two scan lines, where drawing it into the canvas repainted the whole
  // scaled canvas (which cost WebKit drawing without a graphics card a
  // third of a core). An animation run by the compositor would cost less
  // script still, but browsers then paint every frame of it, 60 a second.
  // It starts a blink afresh wherever it moves to; where the user asked for
  // less motion it stays lit.
  function placeCursor() {
    var hex = cursor.rgb.toString(16);
    var style = cursorElement.style;
    style.left = ((cursor.column - 1) * cellWidth * 100 / frameWidth) + '%';
    style.top = (((cursor.row - 1) * cellHeight + cursorTop) * 100 / frameHeight) + '%';
    style.width = (cellWidth * 100 / frameWidth) + '%';
    style.height = (cursorLines * 100 / frameHeight) + '%';
    style.backgroundColor = '#' + '000000'.slice(hex.length) + hex;
    cursorElement.setAttribute('data-column', cursor.column);
    cursorElement.setAttribute('data-row', cursor.row);
  }

  function hideCursor() {
    cursor.shown = false;
    cursorElement.hidden = true;
  }

  function blink() {
    cursorLit = !cursorLit;
    cursorElement.style.opacity = cursorLit ? '1' : '0';
  }

  function restartBlink() {
    stopBlinking();
    cursor.shown = true;
    placeCursor();
    cursorLit = true;
    cursorElement.style.opacity = '1';
    cursorElement.hidden = false;
    if (!reducedMotion.matches) blinkTimer = setInterval(blink, cursorBlinkMs);
  }

  function stopBlinking() {
    if (blinkTimer) clearInterval(blinkTimer);
    blinkTimer = 0;
  }

  function stopBlink() {
    stopBlinking();
    hideCursor();
  }

  // The program's first screen, drawn by the program when the page was
  // built, is shown as soon as its picture is decoded, while the program is
  // still being compiled; the program paints the same pixels over it.
  function showFirstScreen() {
    var element = document.getElementById('first-screen');
    if (!element) return;
    var screen = JSON.parse(element.textContent);
    var picture = new Image();
    picture.src = screen.picture;
    picture.decode().then(function () {
      if (frame || !loading) return;
      frameContext.drawImage(picture, 0, 0);
      showFrame(0, 0, frameWidth, frameHeight);
      screen.lines.forEach(function (text, index) { page.setLine(index + 1, text); });
      page.setCursor(screen.cursor[0], screen.cursor[1], screen.cursor[2]);
      restartBlink();
    }, function () {});
  }

  // The screen fills the room it has: the window's width, and its height
  // less the on-screen keys below it, which must stay in view with it. A
  // whole multiple of the 640x400 picture in device pixels keeps every
  // pixel of the font the same size, and is taken where it fills at least
  // nine tenths of the room; at a pixel ratio of 1 it is taken wherever one
  // fits, since a scale between whole ones shows there as blur. The layout
  // viewport's size is the one to fit (a phone's inner size grows as it
  // zooms out); zooming in raises the pixel ratio, and the screen grows
  // with it until it meets the window.
  function fitToWindow() {
    var ratio = window.devicePixelRatio || 1;
    var viewport = document.documentElement;
    var keys = touchKeys.hidden ? 0 : touchKeys.getBoundingClientRect().height + keysMargin;
    var across = (viewport.clientWidth - pageMargin) * ratio / frameWidth;
    var down = (viewport.clientHeight - pageMargin - keys) * ratio / frameHeight;
    var room = Math.max(Math.min(across, down), 1 / frameHeight);
    var whole = Math.floor(room);
    var scale = whole >= 1 && (ratio === 1 || whole >= room * wholeMultipleShare) ? whole : room;
    canvas.style.width = (frameWidth * scale / ratio) + 'px';
    canvas.style.height = (frameHeight * scale / ratio) + 'px';
    var width = Math.max(1, Math.round(frameWidth * scale)), height = Math.max(1, Math.round(frameHeight * scale));
    if (canvas.width === width && canvas.height === height) return;
    // A canvas given a size starts afresh, blank and with smoothing on.
    canvas.width = width;
    canvas.height = height;
    context.imageSmoothingEnabled = false;
    showFrame(0, 0, frameWidth, frameHeight);
  }

  // Copies the picture's rectangle to the screen, scaled. The screen's
  // rectangle is widened to whole pixels, and the picture's is the same
  // rectangle scaled back, so each screen pixel takes the picture's pixel
  // it would take in a copy of the whole.
  function showFrame(x, y, width, height) {
    var across = canvas.width / frameWidth, down = canvas.height / frameHeight;
    var left = Math.floor(x * across), top = Math.floor(y * down);
    var right = Math.min(canvas.width, Math.ceil((x + width) * across));
    var bottom = Math.min(canvas.height, Math.ceil((y + height) * down));
    context.drawImage(frameCanvas, left / across, top / down, (right - left) / across, (bottom - top) / down,
                      left, top, right - left, bottom - top);
  }

  // Fits again whenever the pixel ratio changes (zoom, a move to another
  // screen), which not every browser reports as a resize.
  function refitOnRatioChange() {
    var ratio = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    ratio.addEventListener('change', function () {
      fitToWindow();
      refitOnRatioChange();
    }, { once: true });
  }

  // The speaker starts with the first key or tap, as browsers require, but
  // not within it: making an audio context takes Chromium tens of
  // milliseconds (60 on a machine without a sound card) and waking it takes
  // WebKit a frame's time, too long for the key's frame, and made before
  // any key it would be a long task in the page's load. So a key or a tap
  // makes and wakes it in the first pause after it, when no frame is due
  // (browsers count that as part of the key or the tap). A tone the program
  // started meanwhile sounds from then on, and as long as it was meant to.
  function wakeAudioInThePause() {
    if (audio && audioAwake && audio.state === 'running') return;
    clearTimeout(audioWaking);
    audioWaking = setTimeout(wakeAudio, audioWakeAfterMs);
  }

  function wakeAudio() {
    audioWaking = 0;
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!audio && Context) {
      try { audio = new Context(); } catch (e) { return; }
    }
    if (!audio) return;
    if (audio.state === 'suspended') audio.resume().catch(function () {});
    audioAwake = true;
    if (waitingTone) {
      startTone(waitingTone.hz);
      if (waitingTone.lengthMs === null) toneLateMs = performance.now() - waitingTone.since;
      else lateToneEnd = setTimeout(stopTone, waitingTone.lengthMs);
      waitingTone = null;
    } else {
      restAudioLater();
    }
  }

  function restAudioLater() {
    clearTimeout(audioResting);
    audioResting = setTimeout(restAudio, audioRestAfterMs);
  }

  function restAudio() {
    if (!audio || tone || waitingTone || audioWaking) return;
    audioAwake = false;
    audio.suspend().catch(function () {});
  }

  function startTone(hz) {
    clearTimeout(audioResting);
    var oscillator = audio.createOscillator();
    var gain = audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = hz;
    gain.gain.value = toneVolume;
    oscillator.connect(gain);
    gain.connect(audio.destination);
    oscillator.start();
    tone = oscillator;
  }

  function stopTone() {
    clearTimeout(lateToneEnd);
    if (!tone) return;
    tone.stop();
    tone.disconnect();
    tone = null;
    restAudioLater();
  }

  // What changed on the screen is read out once the program has shown it:
  // the changed rows that are not blank, top to bottom, then the beep if
  // there was one, as the one text of one new element. Screen readers take
  // one text in its order, while the texts of many elements changed at once
  // reach them in any order (and Orca, given several at once, may say only
  // the last). A new element each time, so that a screen reader says every
  // update, the same beep twice included.
  function readOutChanges() {
    if (!changedRows.length && !beeped) return;
    var said = [];
    changedRows.sort(function (a, b) { return a - b; }).forEach(function (index) {
      var text = lines[index].textContent;
      if (/\S/.test(text)) said.push(text);
    });
    if (beeped) said.push(beepWords);
    changedRows = [];
    beeped = false;
    if (!said.length) return;
    var update = document.createElement('p');
    update.textContent = said.join('\n');
    spoken.replaceChildren(update);
  }

  function screenAsText() {
    return lines.map(function (line) { return line.textContent; }).join('\n') + '\n';
  }

  function modifiersOf(event) {
    var altGraph = event.getModifierState && event.getModifierState('AltGraph');
    return (event.shiftKey ? shiftBit : 0) | (event.ctrlKey ? ctrlBit : 0) | (event.altKey ? altBit : 0) |
           (altGraph ? altGraphBit : 0);
  }

  // What the key typed, as a code point: the program goes by the character
  // typed, whatever the layout. 0 when the key names no single character
  // ("Enter", "ArrowUp", "Dead").
  function characterOf(event) {
    var key = event.key || '';
    var point = key.codePointAt(0);
    return point !== undefined && String.fromCodePoint(point) === key ? point : 0;
  }

  // Num Lock by what the keypad key typed, where the platform does not
  // report the lock (a Mac has none; its keypad always types digits).
  function locksOf(event) {
    var caps = event.getModifierState && event.getModifierState('CapsLock');
    var num = event.getModifierState && event.getModifierState('NumLock');
    if (/^Numpad([0-9]|Decimal)$/.test(event.code)) num = /^[0-9.,]$/.test(event.key);
    return (caps ? capsLockBit : 0) | (num ? numLockBit : 0);
  }

  // With Ctrl or Alt held, and on the function keys, the key also stays
  // the browser's (reload, find, full screen, the developer tools...).
  function browserKeeps(event) {
    return event.ctrlKey || event.altKey || /^F[0-9]+$/.test(event.code);
  }

  // Ctrl+V: the browser pastes, and the page types what it pastes.
  function isPaste(event) {
    return event.ctrlKey && !event.altKey && (event.key || '').toLowerCase() === 'v';
  }

  // F6 alone takes the keyboard out of the screen, as it moves between a
  // window's parts elsewhere; the program has no use for it.
  function isWayOut(event) {
    return event.code === 'F6' && !event.shiftKey && !event.ctrlKey && !event.altKey;
  }

  // The keyboard is the program's while the screen has the focus, or
  // nothing does; elsewhere in the page (the touch keys) it is the page's.
  function keyboardIsTheProgramsOwn() {
    var focused = document.activeElement;
    return !focused || focused === document.body || focused === canvas;
  }

  // Gives a key to the program; false for keys that give no PC key code.
  // Straight into the export: ccall would take the program's paused state
  // for this call's own and hand back a promise.
  function giveKey(key) {
    Module['stringToUTF8'](key.code, keyNameAddress, keyNameCapacity);
    Module['stringToUTF8'](key.name || '', keyNameAddress + keyNameCapacity, keyNameCapacity);
    return Module['_progresija_key'](keyNameAddress, key.character, key.modifiers, key.locks) === 1;
  }

  // `name` is KeyboardEvent.key where there is one: a modifier or latch key
  // gives nothing, whatever its place.
  function press(code, character, modifiers, locks, name) {
    var key = { code: code, character: character, modifiers: modifiers, locks: locks, name: name };
    if (loading) {
      if (earlyKeys.length >= earlyKeysCapacity) return false;
      earlyKeys.push(key);
      return true;
    }
    if ((!running && !ended) || !giveKey(key)) return false;
    if (ended) start(); else wakeKeyWaiter();
    return true;
  }

  // Pasted text as keys, each character as the US key that types it, each
  // line's end as Enter; the console's line input keeps to its own limit.
  function type(text) {
    if (ended) start();
    text.split(/\r\n|\r|\n/).forEach(function (line, index) {
      if (index > 0) press('Enter', 0, 0, 0);
      for (var character of line) {
        if (character === '\t') press('Tab', 0, 0, 0);
        else press('', character.codePointAt(0), 0, 0);
      }
    });
  }

  function wakeKeyWaiter() {
    var waiter = keyWaiter;
    keyWaiter = null;
    if (waiter) waiter();
  }

  function start() {
    ended = false;
    running = true;
    endedLine.hidden = true;
    restartBlink();
    Module['callMain']([]);
  }

  // The first screen's picture goes too, and the keys: nothing is shown
  // that cannot work.
  var gaveUp = false;
  function cannotRun() {
    if (gaveUp) return;
    gaveUp = true;
    loading = false;
    earlyKeys = [];
    stopBlink();
    frameContext.fillStyle = '#000000';
    frameContext.fillRect(0, 0, frameWidth, frameHeight);
    showFrame(0, 0, frameWidth, frameHeight);
    lines.forEach(function (line) { line.textContent = ''; });
    changedRows = [];
    spoken.replaceChildren();
    touchKeys.hidden = true;
    document.getElementById('cannot-run').hidden = false;
    fitToWindow();
  }

  // Tab from the page itself (the body has the focus after a load) goes to
  // the screen, as a screen reader's user expects; on the screen it is the
  // program's. Where keys were already being typed to the program from the
  // page, the Tab is one of them too: it leads in and is typed, as a blank
  // between the numbers of a prompt.
  var typedSinceFocusMoved = false;
  function isWayIn(event) {
    return event.code === 'Tab' && !event.shiftKey && !event.ctrlKey && !event.altKey &&
           document.activeElement !== canvas;
  }

  function onKeyDown(event) {
    // Cmd on a Mac is for the browser; a PC has no such key.
    if (event.isComposing || event.metaKey || !keyboardIsTheProgramsOwn() || isPaste(event)) return;
    if (isWayOut(event)) {
      event.preventDefault();
      touchKeys.querySelector('button').focus();
      return;
    }
    if (isWayIn(event)) {
      event.preventDefault();
      var typing = typedSinceFocusMoved;
      canvas.focus();
      if (!typing) return;
    }
    wakeAudioInThePause();
    if (press(event.code, characterOf(event), modifiersOf(event), locksOf(event), event.key) &&
        !browserKeeps(event)) {
      event.preventDefault();
    }
    typedSinceFocusMoved = true;
  }

  function onPaste(event) {
    var text = event.clipboardData && event.clipboardData.getData('text/plain');
    if (!text || !keyboardIsTheProgramsOwn() || (!loading && !running && !ended)) return;
    event.preventDefault();
    type(text);
  }

  // The screen's text goes to the clipboard on the browser's Copy when
  // nothing in the page is selected, and on the Copy text key. Ctrl+C stays
  // the program's key.
  var copyAsked = false;
  function onCopy(event) {
    var selection = window.getSelection();
    if (!copyAsked && selection && !selection.isCollapsed && String(selection).length) return;
    if (!event.clipboardData) return;
    event.clipboardData.setData('text/plain', screenAsText());
    event.preventDefault();
  }

  function onCopyButton() {
    copyAsked = true;
    try { document.execCommand('copy'); } finally { copyAsked = false; }
  }

  function onTouchKey(event) {
    var button = event.target.closest('button[data-code]');
    if (!button) return;
    wakeAudioInThePause();
    // The touch keys are the US keys their places name.
    press(button.getAttribute('data-code'), 0, 0, 0);
  }

  function onTap() {
    wakeAudioInThePause();
    if (ended) start();
  }

  document.addEventListener('keydown', onKeyDown);
  document.addEventListener('focusin', function () { typedSinceFocusMoved = false; });
  document.addEventListener('focusout', function () { typedSinceFocusMoved = false; });
  document.addEventListener('paste', onPaste);
  document.addEventListener('copy', onCopy);
  copyButton.addEventListener('click', onCopyButton);
  touchKeys.addEventListener('click', onTouchKey);
  // Touching a key leaves the focus where it was.
  touchKeys.addEventListener('pointerdown', function (event) { event.preventDefault(); });
  canvas.addEventListener('click', onTap);
  endedLine.addEventListener('click', onTap);
  window.addEventListener('resize', fitToWindow);
  reducedMotion.addEventListener('change', function () { if (running) restartBlink(); });
  touchKeys.hidden = false;
  fitToWindow();
  refitOnRatioChange();
  showFirstScreen();

  // The program's memory cannot grow past its start (malloc then aborts the
  // runtime): the page says it cannot run the program, rather than keep a
  // screen nothing answers on.
  Module['onAbort'] = cannotRun;

  var keyNameAddress = 0, keyNameCapacity = 0;
  Module['onRuntimeInitialized'] = function () {
    keyNameAddress = Module['_progresija_key_name']();
    keyNameCapacity = Module['_progresija_key_name_capacity']();
    loading = false;
    running = true;
    restartBlink();
    // The program starts right after this returns and makes its console,
    // which begins with no keys; the keys typed meanwhile follow once it
    // waits for its first.
    Promise.resolve().then(giveEarlyKeys);
  };

  function giveEarlyKeys() {
    var keys = earlyKeys;
    earlyKeys = [];
    keys.forEach(function (key) { press(key.code, key.character, key.modifiers, key.locks, key.name); });
  }

  return {
    paint: function (address, x, y, width, height) {
      frameContext.putImageData(imageOfFrame(address), 0, 0, x, y, width, height);
      showFrame(x, y, width, height);
    },
    setLine: function (row, text) {
      var line = lines[row - 1];
      if (line.textContent === text) return;
      line.textContent = text;
      if (changedRows.indexOf(row - 1) < 0) changedRows.push(row - 1);
    },
    setCursor: function (column, row, rgb) {
      // The end of the first frame, for tools that measure the page.
      if (!firstFrameShown) performance.mark('progresija-first-frame');
      firstFrameShown = true;
      readOutChanges();
      if (column === cursor.column && row === cursor.row && rgb === cursor.rgb) return;
      cursor.column = column;
      cursor.row = row;
      cursor.rgb = rgb;
      if (running) restartBlink();
    },
    sound: function (hz) {
      stopTone();
      waitingTone = null;
      beeped = true;
      toneLateMs = 0;
      if (audio && audioAwake) {
        startTone(hz);
      } else {
        waitingTone = { hz: hz, since: performance.now(), lengthMs: null };
        // Asleep, the speaker wakes for this beep, unless a wake is already due.
        if (audio && !audioWaking) wakeAudioInThePause();
      }
    },
    nosound: function () {
      if (waitingTone) waitingTone.lengthMs = performance.now() - waitingTone.since;
      else if (toneLateMs > 0) lateToneEnd = setTimeout(stopTone, toneLateMs);
      else stopTone();
      toneLateMs = 0;
    },
    showEnded: function () {
      running = false;
      ended = true;
      stopBlink();
      endedLine.hidden = false;
    },
    nextKey: function () {
      return new Promise(function (resolve) { keyWaiter = resolve; });
    }
  };
})();
