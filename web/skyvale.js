// Skyvale in the browser: the display runs in WebAssembly (skyvale.wasm), 200 ticks a second
// against performance.now(); before each animation frame the ticks due run, the last one drawn,
// the module converts the tiles that changed, and the canvas takes the picture.
//
// Address: ?seed=S (0 to 4294967295; a new one each visit without it), ?frames=N (stop after
// tick N), ?scale=N (device pixels per display pixel; by default the nearest whole
// devicePixelRatio, so that one display pixel is about one CSS pixel).
"use strict";

(function () {
  // The module this script was built with, as the browser checks a file's bytes: a module of
  // another build (a site caught halfway through an upload) is never run.
  const ModuleIntegrity = "@MODULE_INTEGRITY@";

  // A refusal by the site's Content-Security-Policy, as the browser reports it: a failure to load
  // then names the policy rather than a damaged file.
  let refusal = null;
  document.addEventListener("securitypolicyviolation", (event) => {
    refusal = refusal || event;
  });

  const canvas = document.getElementById("sky");
  const message = document.getElementById("message");
  const note = document.getElementById("note");
  const fullButton = document.getElementById("full");

  // What the page is doing, for a person at the console and for the tests.
  const status = { state: "loading", message: "", width: 0, height: 0, tick: 0, frames: 0,
                   wakeLock: false, saver: false };
  window.skyvale = status;

  let sizeRefused = false; // the failure is the window's size: a resize tries again

  function fail(text, bySize = false) {
    sizeRefused = bySize;
    status.state = "error";
    status.message = text;
    message.textContent = text;
    message.hidden = false;
  }

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    fail("Skyvale needs WebAssembly, which this browser does not offer.");
    return;
  }

  // A value from the address as a sentence shows it, by the rule of the programs' error lines:
  // the control characters escaped (\n, \r, \t, the others as \xNN), and so the C1 controls and
  // the bidirectional and invisible format characters (U+200B to U+200F, U+202A to U+202E,
  // U+2066 to U+2069), each of their UTF-8 bytes as \xNN, so that nothing in the value can
  // reorder or hide the rest of the sentence. A value longer than ShownRoom bytes is cut in the
  // middle, keeping its start and its end around "...", between whole escapes and characters.
  const ShownRoom = 199;

  function showText(text) {
    const bytes = new TextEncoder().encode(text);
    // Each unit: its first byte, its length in bytes, and the bytes its shown form takes.
    const units = [];
    let total = 0;
    for (let i = 0; i < bytes.length;) {
      const c = bytes[i];
      let unit;
      if (c === 0x0a || c === 0x0d || c === 0x09) {
        unit = [i, 1, 2];
      } else if (c < 0x20 || c === 0x7f) {
        unit = [i, 1, 4];
      } else if (c < 0x80) {
        unit = [i, 1, 1];
      } else {
        const length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2; // the encoder's UTF-8 is well formed
        let point = c & (0x7f >> length);
        for (let k = 1; k < length; ++k) {
          point = (point << 6) | (bytes[i + k] & 0x3f);
        }
        const hidden = (point >= 0x80 && point <= 0x9f) || (point >= 0x200b && point <= 0x200f) ||
                       (point >= 0x202a && point <= 0x202e) || (point >= 0x2066 && point <= 0x2069);
        unit = [i, length, hidden ? 4 * length : length];
      }
      units.push(unit);
      total += unit[2];
      i += unit[1];
    }
    const decoder = new TextDecoder();
    const shown = ([at, length, room]) => {
      if (room === length) {
        return decoder.decode(bytes.subarray(at, at + length));
      }
      if (room === 2) {
        return bytes[at] === 0x0a ? "\\n" : bytes[at] === 0x0d ? "\\r" : "\\t";
      }
      return Array.from(bytes.subarray(at, at + length),
                        (b) => "\\x" + b.toString(16).toUpperCase().padStart(2, "0")).join("");
    };
    if (total <= ShownRoom) {
      return units.map(shown).join("");
    }
    const side = Math.floor((ShownRoom - 3) / 2);
    let head = 0;
    let first = 0;
    while (head + units[first][2] <= side) {
      head += units[first][2];
      first += 1;
    }
    let before = head;
    let last = first;
    while (last < units.length && total - before > side) {
      before += units[last][2];
      last += 1;
    }
    return units.slice(0, first).map(shown).join("") + "..." +
           units.slice(last).map(shown).join("");
  }

  // A whole number from the address, within [low, high]; null when absent.
  function wholeParam(params, name, low, high) {
    const text = params.get(name);
    if (text === null) {
      return null;
    }
    if (!/^[0-9]{1,16}$/.test(text) || Number(text) < low || Number(text) > high) {
      throw new Error(`?${name}= takes a whole number from ${low} to ${high}, not "${showText(text)}".`);
    }
    return Number(text);
  }

  let seed;
  let lastTick;
  let scaleGiven;
  try {
    const params = new URLSearchParams(location.search);
    seed = wholeParam(params, "seed", 0, 4294967295);
    lastTick = wholeParam(params, "frames", 0, Number.MAX_SAFE_INTEGER);
    scaleGiven = wholeParam(params, "scale", 1, 16);
  } catch (error) {
    fail(error.message);
    return;
  }
  if (seed === null) {
    seed = Date.now() % 4294967296;
  }

  const context = canvas.getContext("2d", { alpha: false });
  if (context === null) {
    fail("Skyvale cannot draw here: this browser gives it no 2D canvas.");
    return;
  }

  let wasm = null; // the module's exports
  let image = null; // an ImageData over the module's picture
  let frameRequest = 0;
  let restartDue = true;
  let startRatio = 0; // the devicePixelRatio the show was started at

  // The display's size: the window in device pixels, divided by the scale; the canvas is shown
  // at exactly that many device pixels per display pixel.
  function surfaceSize() {
    const ratio = window.devicePixelRatio || 1;
    const scale = scaleGiven !== null ? scaleGiven : Math.max(1, Math.round(ratio));
    const deviceWidth = window.innerWidth * ratio;
    const deviceHeight = window.innerHeight * ratio;
    const width = Math.floor(deviceWidth / scale);
    const height = Math.floor(deviceHeight / scale);
    canvas.style.width = `${(width * scale) / ratio}px`;
    canvas.style.height = `${(height * scale) / ratio}px`;
    return [width, height, scale, Math.max(deviceWidth, deviceHeight)];
  }

  // The sentence for a display size the module cannot start at, or "" when it may.
  function sizeRefusal(width, height, scale, deviceSide) {
    if (width < 1 || height < 1) {
      return `This window is too small for Skyvale: one of its pixels takes ${scale} x ${scale} ` +
             "device pixels, more than the window has. " +
             (scale > 1 ? "A larger window, or a smaller ?scale=, will work." : "A larger window will work.");
    }
    const largest = wasm.SkyvaleLargestSide();
    if (width > largest || height > largest) {
      // The smallest scale that brings the longer side within the limit.
      const enough = Math.floor(deviceSide / (largest + 1)) + 1;
      return `Skyvale draws at most ${largest} pixels on a side, and this window is ${width} x ` +
             `${height}. ` + (enough <= 16 ? `?scale=${enough} or more will work, or a smaller window.` :
                                             "A smaller window will work.");
    }
    return "";
  }

  function start() {
    restartDue = false;
    startRatio = window.devicePixelRatio;
    const [width, height, scale, deviceSide] = surfaceSize();
    const refusal = sizeRefusal(width, height, scale, deviceSide);
    if (refusal !== "") {
      wasm.SkyvaleStop();
      fail(refusal, true);
      return false;
    }
    canvas.width = width;
    canvas.height = height;
    status.width = width;
    status.height = height;
    status.frames = 0;
    if (!wasm.SkyvaleStart(width, height, seed, lastTick === null ? -1 : lastTick, performance.now())) {
      fail(`This window is too large for Skyvale: a display of ${width} x ${height} pixels ` +
           "does not fit in its memory. A smaller window, or ?scale=2 or more, will work.", true);
      return false;
    }
    // The module's memory may have grown while starting: views are taken afresh.
    const view = new Int32Array(wasm.memory.buffer, wasm.SkyvaleView(), 5);
    try {
      image = new ImageData(new Uint8ClampedArray(wasm.memory.buffer, view[0], width * height * 4),
                            width, height);
    } catch (error) {
      wasm.SkyvaleStop();
      fail(`This window is too large for Skyvale: the browser refuses a picture of ${width} x ` +
           `${height} pixels.`, true);
      return false;
    }
    context.putImageData(image, 0, 0);
    message.hidden = true;
    status.state = "running";
    status.message = "";
    return true;
  }

  // The module brings its picture up to the frame, touching only the tiles that changed; the
  // canvas then takes the whole picture in one put. Putting only the changed rows costs the
  // browser more, not less: measured in Chromium at 1080p, its GPU process spent about 2.4
  // times the CPU on some 40 small puts a frame than on one put of the whole picture.
  function present() {
    if (wasm.SkyvalePresent() !== 0) {
      context.putImageData(image, 0, 0);
    }
  }

  function frame() {
    frameRequest = 0;
    if (document.hidden) {
      return; // visibilitychange starts the loop again
    }
    if (window.devicePixelRatio !== startRatio) {
      restartDue = true;
    }
    if (restartDue && !start()) {
      return;
    }
    if (wasm.SkyvaleTick(performance.now())) {
      present();
      status.frames += 1;
    }
    status.tick = wasm.SkyvaleTicks();
    if (wasm.SkyvaleFinished()) {
      status.state = "finished";
      return;
    }
    frameRequest = requestAnimationFrame(frame);
  }

  function runLoop() {
    if (wasm !== null && frameRequest === 0 && status.state !== "error" &&
        status.state !== "finished") {
      frameRequest = requestAnimationFrame(frame);
    }
  }

  // A new window size or device pixel ratio starts the show again at the next frame.
  function sizeChanged() {
    restartDue = true;
    if (status.state === "error" && sizeRefused) {
      status.state = "running"; // another size may fit
    }
    if (status.state === "finished") {
      status.state = "running";
    }
    runLoop();
  }

  // A change of devicePixelRatio alone (the window dragged to another monitor) fires no
  // resize; a media query on the present ratio says when it stops matching. Not every browser
  // tells every change this way (Chromium's device emulation does not), so a running show also
  // compares the ratio it started at before each frame.
  function watchRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener("change", () => {
      watchRatio();
      sizeChanged();
    }, { once: true });
  }

  window.addEventListener("resize", sizeChanged);
  if (typeof window.matchMedia === "function") {
    watchRatio();
  }

  document.addEventListener("visibilitychange", () => {
    if (document.hidden) {
      if (frameRequest !== 0) {
        cancelAnimationFrame(frameRequest);
        frameRequest = 0;
      }
    } else if (wasm !== null) {
      wasm.SkyvaleResume(performance.now()); // no catching up on the time away
      runLoop();
      holdWakeLock();
    }
  });

  // Full screen: the button or F enters it. In it, as in the screen saver, a key, a click or a
  // clear move of the mouse leaves it; the module judges the moves by the saver's own rule. The
  // installed app may open in a full-screen window of its own (display-mode: fullscreen), which
  // the page cannot leave: there the show is the saver until a key, a click or a clear move,
  // which bring the button and the cursor back, and the button or F makes it the saver again.
  let pointer = [0, 0];
  const appFullScreen = typeof window.matchMedia === "function" ?
                        window.matchMedia("(display-mode: fullscreen)") : null;
  let appWoken = false; // in the app's full-screen window: input showed the button and the cursor

  function inSaver() {
    return !!document.fullscreenElement ||
           (appFullScreen !== null && appFullScreen.matches && !appWoken);
  }

  // The cursor, the button and the wake lock follow the saver's state.
  function saverChanged() {
    document.documentElement.classList.toggle("saver", inSaver());
    status.saver = inSaver();
    if (inSaver()) {
      holdWakeLock();
    } else {
      dropWakeLock();
    }
  }

  function enterFullScreen() {
    if (wasm === null || inSaver()) {
      return;
    }
    wasm.SkyvaleMouseArm(pointer[0], pointer[1]); // where the pointer rests as the saver begins
    if (appFullScreen !== null && appFullScreen.matches) {
      appWoken = false;
      saverChanged();
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  function leaveFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (inSaver()) {
      appWoken = true;
      saverChanged();
    }
  }

  fullButton.addEventListener("click", (event) => {
    pointer = [Math.round(event.clientX), Math.round(event.clientY)];
    enterFullScreen();
  });
  document.addEventListener("keydown", (event) => {
    if (event.repeat) {
      return; // a key held down enters or leaves once, never both
    }
    if (inSaver()) {
      event.preventDefault();
      leaveFullScreen();
    } else if ((event.key === "f" || event.key === "F" || event.code === "KeyF") &&
               !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey) {
      // By the key's place as well, so that F works on any layout; the browser keeps Ctrl+F,
      // Alt+F and the like for itself.
      enterFullScreen();
    }
  });
  document.addEventListener("mousedown", (event) => {
    if (inSaver() && (event.button === 0 || event.button === 2)) {
      event.preventDefault();
      leaveFullScreen();
    }
  });
  document.addEventListener("mousemove", (event) => {
    pointer = [Math.round(event.clientX), Math.round(event.clientY)];
    if (inSaver() && wasm !== null && wasm.SkyvaleMouseMove(pointer[0], pointer[1])) {
      leaveFullScreen();
    }
  });
  // As the saver the screen is kept awake where the browser grants a wake lock. The lock goes
  // on leaving; the browser drops it while the page is hidden, so it is asked for again on return.
  let wakeLock = null;
  let wakeAsked = false;

  function holdWakeLock() {
    if (!inSaver() || document.hidden || wakeLock !== null || wakeAsked || !navigator.wakeLock) {
      return;
    }
    wakeAsked = true;
    navigator.wakeLock.request("screen").then((lock) => {
      wakeAsked = false;
      if (!inSaver()) {
        lock.release().catch(() => {}); // the saver ended meanwhile
        return;
      }
      wakeLock = lock;
      status.wakeLock = true;
      lock.addEventListener("release", () => {
        if (wakeLock === lock) {
          wakeLock = null;
          status.wakeLock = false;
        }
      });
    }, () => {
      wakeAsked = false; // refused: the screen may sleep as usual
    });
  }

  function dropWakeLock() {
    if (wakeLock !== null) {
      const lock = wakeLock;
      wakeLock = null;
      status.wakeLock = false;
      lock.release().catch(() => {});
    }
  }

  document.addEventListener("fullscreenchange", saverChanged);
  if (appFullScreen !== null) {
    appFullScreen.addEventListener("change", () => {
      appWoken = false;
      saverChanged();
    });
  }

  document.addEventListener("contextmenu", (event) => {
    if (inSaver()) {
      event.preventDefault();
    }
  });

  // The module needs one thing of the page: word that its memory grew, after which views of
  // the old buffer are void (start() takes new ones).
  const imports = { env: { emscripten_notify_memory_growth: () => {} } };

  // A failure to load, in words for the person at the window; the browser's own is in the
  // console. `retry` marks a site caught between two builds, which the page tries again.
  class LoadError extends Error {
    constructor(text, retry = false) {
      super(text);
      this.retry = retry;
    }
  }

  // The browser reports a refusal by the policy as an event, a moment after the call it refused.
  function policyRefusal(error) {
    return new Promise((resolve) => setTimeout(resolve, 50)).then(() => {
      if (refusal === null && !/Content.Security.Policy|\bCSP\b/i.test(String(error && error.message))) {
        return null;
      }
      const what = refusal === null ? "WebAssembly" :
                   refusal.blockedURI === "wasm-eval" ? "WebAssembly" :
                   refusal.blockedURI === "inline" ? "inline code" : refusal.blockedURI || "a file";
      const directive = refusal === null ? "script-src" : refusal.effectiveDirective;
      return new LoadError(`Skyvale cannot run here: the site's Content-Security-Policy refuses ` +
                           `${what} (${directive}). Whoever runs the site needs to allow it: ` +
                           `script-src 'self' 'wasm-unsafe-eval' is what Skyvale needs.`);
    });
  }

  // Why the module of this build could not be had: fetched again as it is, it tells.
  async function whyNotLoaded(error) {
    const refused = await policyRefusal(error);
    if (refused !== null) {
      return refused;
    }
    if (location.protocol === "file:") {
      return new LoadError("Skyvale cannot run from a file opened in the browser, which lets no page " +
                           "read its module from the disk. Serve the folder with any web server " +
                           "(python3 -m http.server in it will do) and open its address.");
    }
    let response;
    try {
      response = await fetch("skyvale.wasm", { cache: "no-store" });
    } catch (again) {
      return new LoadError("Skyvale could not load its fireworks: the server did not answer. " +
                           "Reloading the page when the connection is back will work.");
    }
    if (!response.ok) {
      return new LoadError("Skyvale could not load its fireworks: a file of the site " +
                           `(skyvale.wasm) is missing from the server (it answered ${response.status}). ` +
                           "Whoever runs the site needs to put all its files back.");
    }
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes.length >= 4 && bytes[0] === 0 && bytes[1] === 0x61 && bytes[2] === 0x73 &&
        bytes[3] === 0x6d) {
      // A module, whole or in part, but not this page's: the upload of a build is under way.
      return new LoadError("Skyvale is not running yet: the site is being updated; reload in a " +
                           "minute. This page tries again by itself.", true);
    }
    return new LoadError("Skyvale could not load its fireworks: a file of the site " +
                         "(skyvale.wasm) is damaged or does not belong to this page. Whoever runs " +
                         "the site needs to put all its files back, from one build.");
  }

  async function load() {
    let response;
    try {
      response = await fetch("skyvale.wasm", { integrity: ModuleIntegrity });
    } catch (error) {
      throw await whyNotLoaded(error);
    }
    const spare = response.clone();
    try {
      try {
        return (await WebAssembly.instantiateStreaming(response, imports)).instance;
      } catch (error) {
        if ((await policyRefusal(error)) !== null) {
          throw error;
        }
        // A server that labels the module wrongly: compile it from its bytes instead.
        return (await WebAssembly.instantiate(await spare.arrayBuffer(), imports)).instance;
      }
    } catch (error) {
      console.error(error);
      throw (await policyRefusal(error)) ||
          new LoadError("Skyvale could not start its fireworks in this browser.");
    }
  }

  // The page tries again after 5 s, then after longer waits, up to a minute, counted across
  // its reloads; a start clears the count.
  const RetryKey = "skyvale-retries";

  function retryCount(next) {
    try {
      const count = Number(sessionStorage.getItem(RetryKey)) || 0;
      if (next === null) {
        sessionStorage.removeItem(RetryKey);
      } else if (next) {
        sessionStorage.setItem(RetryKey, String(count + 1));
      }
      return count;
    } catch (error) {
      return 0; // no storage here: the shortest wait each time
    }
  }

  function retryLater() {
    const seconds = Math.min(60, 5 * 2 ** retryCount(true));
    setTimeout(() => {
      // The page and its script past the HTTP cache, so that the reload gets the new build.
      Promise.all(["./", "skyvale.js"].map((file) => fetch(file, { cache: "reload" }).catch(() => {})))
        .then(() => location.reload());
    }, seconds * 1000);
  }

  // What the browser holds back on this page, said beside the running show.
  function noteWhatIsOff() {
    if (!window.isSecureContext && location.protocol !== "file:") {
      note.textContent = "This page came over plain http from another machine, so the browser " +
                         "does not keep it for offline use, offer to install it or keep the screen " +
                         "awake in full screen. Served over HTTPS it does all three.";
      note.hidden = false;
    }
  }

  load().then(
    (instance) => {
      wasm = instance.exports;
      wasm._initialize(); // the module's static objects
      retryCount(null);
      noteWhatIsOff();
      saverChanged();
      runLoop();
    },
    (error) => {
      if (!(error instanceof LoadError)) {
        console.error(error);
      }
      fail(error instanceof LoadError ? error.message :
           "Skyvale could not start its fireworks in this browser.");
      if (error instanceof LoadError && error.retry) {
        retryLater();
      }
    },
  );

  if ("serviceWorker" in navigator && window.isSecureContext && location.protocol !== "file:") {
    // The worker's own script is always fetched past the HTTP cache, so a new build is seen;
    // the browser looks for one by itself only a while after a load, the page at once.
    navigator.serviceWorker.register("sw.js", { updateViaCache: "none" })
      .then((registration) => registration.active && registration.update())
      .catch(() => {}); // offline use is a bonus
  }
})();
