// The page around the program: the canvas it is painted into, its text
// mirror, the keyboard, the on-screen keys and the speaker. The program
// calls in through `page` (web_backend.cpp); the page calls the program
// through its exported progresija_key and by starting main again.
var page = (function () {
  'use strict';

  var columns = 80, rows = 25, cellWidth = 8, cellHeight = 16;
  var frameWidth = columns * cellWidth, frameHeight = rows * cellHeight;
  // A VGA draws its underline cursor on scan lines 13 and 14 of a 16-line
  // cell and turns it on and off every 8 frames of its 70 Hz picture.
  var cursorTop = 13, cursorLines = 2, cursorBlinkMs = Math.round(8000 / 70);
  var toneVolume = 0.1;
  var pageMargin = 16, roomBelow = 120;  // CSS pixels
  // The bits the program takes the modifiers and locks in; console/web/keys.hpp
  // names the same bits, and the two must match.
  var shiftBit = 1, ctrlBit = 2, altBit = 4, altGraphBit = 8, capsLockBit = 1, numLockBit = 2;

  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d', { alpha: false });
  var mirror = document.getElementById('mirror');
  var endedLine = document.getElementById('ended');
  var lines = [];
  for (var row = 0; row < rows; row++) lines.push(mirror.appendChild(document.createElement('div')));

  var frame = null;          // the program's pixels, as ImageData over its memory
  var frameAddress = 0;
  var cursor = { column: 1, row: 1, rgb: 0xAAAAAA, shown: false };
  var blinkTimer = 0;
  var keyWaiter = null;
  var running = false, ended = false;
  var audio = null, tone = null;

  function imageOfFrame(address) {
    // Made again when the program's memory grew and the old view went stale.
    if (!frame || frameAddress !== address || frame.data.buffer !== HEAPU8.buffer) {
      frame = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, address, frameWidth * frameHeight * 4),
                            frameWidth, frameHeight);
      frameAddress = address;
    }
    return frame;
  }

  function drawCursor() {
    var hex = cursor.rgb.toString(16);
    context.fillStyle = '#' + '000000'.slice(hex.length) + hex;
    context.fillRect((cursor.column - 1) * cellWidth, (cursor.row - 1) * cellHeight + cursorTop,
                     cellWidth, cursorLines);
  }

  function hideCursor() {
    if (!cursor.shown) return;
    cursor.shown = false;
    if (frame) {
      context.putImageData(imageOfFrame(frameAddress), 0, 0, (cursor.column - 1) * cellWidth,
                           (cursor.row - 1) * cellHeight, cellWidth, cellHeight);
    }
  }

  function showCursor() {
    cursor.shown = true;
    drawCursor();
  }

  function blink() {
    if (cursor.shown) hideCursor(); else showCursor();
  }

  // The cursor starts a blink afresh wherever it moves to.
  function restartBlink() {
    stopBlink();
    showCursor();
    blinkTimer = setInterval(blink, cursorBlinkMs);
  }

  function stopBlink() {
    if (blinkTimer) clearInterval(blinkTimer);
    blinkTimer = 0;
    hideCursor();
  }

  function fitToWindow() {
    // Whole multiples of the 640x400 picture in device pixels keep every
    // pixel of the font the same size. The room kept below is for the
    // ended line and the on-screen keys; it is a constant so that fitting
    // needs no layout before the first frame.
    var ratio = window.devicePixelRatio || 1;
    var across = Math.floor((window.innerWidth - pageMargin) * ratio / frameWidth);
    var down = Math.floor((window.innerHeight - pageMargin - roomBelow) * ratio / frameHeight);
    var scale = Math.max(1, Math.min(across, down));
    canvas.style.width = (frameWidth * scale / ratio) + 'px';
    canvas.style.height = (frameHeight * scale / ratio) + 'px';
  }

  function startAudio() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!audio && Context) {
      try { audio = new Context(); } catch (e) { audio = null; }
    }
    if (audio && audio.state === 'suspended') audio.resume();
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

  function press(code, character, modifiers, locks) {
    if (!running && !ended) return false;
    // Straight into the export: ccall would take the program's paused
    // state for this call's own and hand back a promise.
    Module['stringToUTF8'](code, keyNameAddress, keyNameCapacity);
    var known = Module['_progresija_key'](keyNameAddress, character, modifiers, locks) === 1;
    if (!known) return false;
    if (ended) start(); else wakeKeyWaiter();
    return true;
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

  function onKeyDown(event) {
    // Cmd on a Mac is for the browser; a PC has no such key.
    if (event.isComposing || event.metaKey) return;
    startAudio();
    if (press(event.code, characterOf(event), modifiersOf(event), locksOf(event)) && !browserKeeps(event)) {
      event.preventDefault();
    }
  }

  function onTouchKey(event) {
    var button = event.target.closest('button[data-code]');
    if (!button) return;
    startAudio();
    // The touch keys are the US keys their places name.
    press(button.getAttribute('data-code'), 0, 0, 0);
  }

  function onTap() {
    startAudio();
    if (ended) start();
  }

  document.addEventListener('keydown', onKeyDown);
  var touchKeys = document.getElementById('touch-keys');
  touchKeys.addEventListener('click', onTouchKey);
  // Touching a key leaves the focus where it was.
  touchKeys.addEventListener('pointerdown', function (event) { event.preventDefault(); });
  canvas.addEventListener('click', onTap);
  endedLine.addEventListener('click', onTap);
  window.addEventListener('resize', fitToWindow);
  fitToWindow();

  // The program's WebAssembly is in the page, gzipped, in base64: the
  // browser decodes both on its own threads.
  Module['instantiateWasm'] = function (imports, receiveInstance) {
    var element = document.getElementById('program-wasm');
    if (typeof DecompressionStream === 'undefined') {
      endedLine.textContent = 'This browser is too old to run the program: it cannot unpack it.';
      endedLine.hidden = false;
      return {};
    }
    fetch('data:application/octet-stream;base64,' + element.textContent)
      .then(function (response) {
        return new Response(response.body.pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
      })
      .then(function (bytes) { return WebAssembly.instantiate(bytes, imports); })
      .then(function (result) {
        element.textContent = '';
        receiveInstance(result.instance, result.module);
      });
    return {};
  };

  var keyNameAddress = 0, keyNameCapacity = 0;
  Module['onRuntimeInitialized'] = function () {
    keyNameAddress = Module['_progresija_key_name']();
    keyNameCapacity = Module['_progresija_key_name_capacity']();
    running = true;
    restartBlink();
  };

  return {
    paint: function (address, x, y, width, height) {
      var image = imageOfFrame(address);
      context.putImageData(image, 0, 0, x, y, width, height);
      if (cursor.shown) drawCursor();
    },
    setLine: function (row, text) {
      var line = lines[row - 1];
      if (line.textContent !== text) line.textContent = text;
    },
    setCursor: function (column, row, rgb) {
      if (column === cursor.column && row === cursor.row && rgb === cursor.rgb) return;
      hideCursor();
      cursor.column = column;
      cursor.row = row;
      cursor.rgb = rgb;
      if (running) restartBlink();
    },
    sound: function (hz) {
      page.nosound();
      if (!audio) return;
      var oscillator = audio.createOscillator();
      var gain = audio.createGain();
      oscillator.type = 'square';
      oscillator.frequency.value = hz;
      gain.gain.value = toneVolume;
      oscillator.connect(gain);
      gain.connect(audio.destination);
      oscillator.start();
      tone = oscillator;
    },
    nosound: function () {
      if (!tone) return;
      tone.stop();
      tone.disconnect();
      tone = null;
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
