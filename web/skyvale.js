// Skyvale in the browser: the display runs in WebAssembly (skyvale.wasm), 200 ticks a second
// against performance.now(); before each animation frame the ticks due run, the last one drawn,
// the module converts the tiles that changed, and the canvas takes the picture.
//
// Address: ?seed=S (0 to 4294967295; a new one each visit without it), ?frames=N (stop after
// tick N), ?scale=N (device pixels per display pixel; by default the nearest whole
// devicePixelRatio, so that one display pixel is about one CSS pixel).
"use strict";

(function () {
  const canvas = document.getElementById("sky");
  const message = document.getElementById("message");
  const fullButton = document.getElementById("full");

  // What the page is doing, for a person at the console and for the tests.
  const status = { state: "loading", message: "", width: 0, height: 0, tick: 0, frames: 0, wakeLock: false };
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

  // A whole number from the address, within [low, high]; null when absent.
  function wholeParam(params, name, low, high) {
    const text = params.get(name);
    if (text === null) {
      return null;
    }
    if (!/^[0-9]{1,16}$/.test(text) || Number(text) < low || Number(text) > high) {
      throw new Error(`?${name}= takes a whole number from ${low} to ${high}, not "${text}".`);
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
    const view = new Int32Array(wasm.memory.buffer, wasm.SkyvaleView(), 6);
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
  // clear move of the mouse leaves it; the module judges the moves by the saver's own rule.
  let pointer = [0, 0];

  function enterFullScreen() {
    if (wasm !== null && !document.fullscreenElement && document.documentElement.requestFullscreen) {
      wasm.SkyvaleMouseArm(pointer[0], pointer[1]); // where the pointer rests as the screen goes full
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  function leaveFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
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
    if (document.fullscreenElement) {
      event.preventDefault();
      leaveFullScreen();
    } else if ((event.key === "f" || event.key === "F") && !event.ctrlKey && !event.altKey &&
               !event.metaKey && !event.shiftKey) {
      enterFullScreen(); // the browser keeps Ctrl+F, Alt+F and the like for itself
    }
  });
  document.addEventListener("mousedown", (event) => {
    if (document.fullscreenElement && (event.button === 0 || event.button === 2)) {
      event.preventDefault();
      leaveFullScreen();
    }
  });
  document.addEventListener("mousemove", (event) => {
    pointer = [Math.round(event.clientX), Math.round(event.clientY)];
    if (document.fullscreenElement && wasm !== null && wasm.SkyvaleMouseMove(pointer[0], pointer[1])) {
      leaveFullScreen();
    }
  });
  // In full screen the screen is kept awake where the browser grants a wake lock. The lock goes
  // on leaving; the browser drops it while the page is hidden, so it is asked for again on return.
  let wakeLock = null;
  let wakeAsked = false;

  function holdWakeLock() {
    if (!document.fullscreenElement || document.hidden || wakeLock !== null || wakeAsked ||
        !navigator.wakeLock) {
      return;
    }
    wakeAsked = true;
    navigator.wakeLock.request("screen").then((lock) => {
      wakeAsked = false;
      if (!document.fullscreenElement) {
        lock.release().catch(() => {}); // full screen was left meanwhile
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

  document.addEventListener("fullscreenchange", () => {
    if (document.fullscreenElement) {
      holdWakeLock();
    } else {
      dropWakeLock();
    }
  });

  document.addEventListener("contextmenu", (event) => {
    if (document.fullscreenElement) {
      event.preventDefault();
    }
  });

  // The module needs one thing of the page: word that its memory grew, after which views of
  // the old buffer are void (start() takes new ones).
  const imports = { env: { emscripten_notify_memory_growth: () => {} } };

  // A failure to load, in words for the person at the window; the browser's own is in the console.
  class LoadError extends Error {}

  async function load() {
    let response;
    try {
      response = await fetch("skyvale.wasm");
    } catch (error) {
      throw new LoadError("Skyvale could not load its fireworks: the server did not answer. " +
                          "Reloading the page when the connection is back will work.");
    }
    if (!response.ok) {
      throw new LoadError("Skyvale could not load its fireworks: a file of the site " +
                          `(skyvale.wasm) is missing from the server (it answered ${response.status}). ` +
                          "Whoever runs the site needs to put all its files back.");
    }
    const spare = response.clone();
    try {
      try {
        return (await WebAssembly.instantiateStreaming(response, imports)).instance;
      } catch (error) {
        // A server that labels the module wrongly: compile it from its bytes instead.
        return (await WebAssembly.instantiate(await spare.arrayBuffer(), imports)).instance;
      }
    } catch (error) {
      console.error(error);
      throw new LoadError("Skyvale could not load its fireworks: a file of the site " +
                          "(skyvale.wasm) is damaged or does not belong to this page. Whoever runs " +
                          "the site needs to put all its files back, from one build.");
    }
  }

  load().then(
    (instance) => {
      wasm = instance.exports;
      wasm._initialize(); // the module's static objects
      runLoop();
    },
    (error) => {
      if (!(error instanceof LoadError)) {
        console.error(error);
      }
      fail(error instanceof LoadError ? error.message :
           "Skyvale could not start its fireworks in this browser.");
    },
  );

  if ("serviceWorker" in navigator && window.isSecureContext) {
    // The worker's own script is always fetched past the HTTP cache, so a new build is seen.
    navigator.serviceWorker.register("sw.js", { updateViaCache: "none" }).catch(() => {}); // offline use is a bonus
  }
})();
