// The page around the game: it loads familyday.js/.wasm, starts the build
// named by ?build= (classic unless told) at its first scene, and hands the
// game one frame per requestAnimationFrame, the pointers (mouse and every
// finger), the keys and the page's visibility. ?script=PATH (a path in the
// content folder, e.g. playthroughs/story/level-01.script) plays that script
// at full speed instead and writes the result line into #result, and the
// trace's JSON lines to the console; ?playthroughs=all plays both builds'
// days as `familyday autoplay` does, their reports into #results. ?start=PATH plays in real
// time from that script's set-up (its saved values and scene) instead of
// the first scene. "Record" records what the player does as a script, and
// "Stop" hands it over as a download. ?readback=1 keeps each frame's pixels
// readable after it is shown, ?scale=S sets the drawing's resolution (see
// fitCanvas).
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const build = params.get("build") || "classic";
  const script = params.get("script");
  const startFrom = params.get("start") || "";
  const all = params.get("playthroughs") === "all";
  const canvas = document.getElementById("canvas");
  const status = document.getElementById("status");
  const saveMessage = document.getElementById("save-message");
  const result = document.getElementById("result");
  const results = document.getElementById("results");
  const pageStart = performance.now();

  function say(text) {
    status.textContent = text;
    status.hidden = !text;
  }

  // KeyboardEvent.code -> the key names the game's bindings use.
  function keyName(e) {
    const c = e.code || "";
    if (c.startsWith("Key")) return c.slice(3);
    if (c.startsWith("Digit")) return c.slice(5);
    if (c.startsWith("Arrow")) return c.slice(5);
    if (c === "Space") return "Space";
    if (c === "Escape") return "Escape";
    if (c === "Enter") return "Return";
    return e.key && e.key.length === 1 ? e.key.toUpperCase() : e.key || c;
  }

  // A WebGL drawn in software (SwiftShader, llvmpipe: a browser with no GPU
  // it trusts) pays for every pixel on the CPU, and the drawing's cost goes
  // with the pixels: there the drawing buffer holds at most this many and
  // the browser stretches the canvas over the page. ?scale=S draws S drawing
  // pixels per device pixel instead, on any WebGL (at most 4: a larger
  // drawing buffer than that only fails to be made; a value that is no
  // positive number keeps the page's own choice).
  const kSoftwarePixels = 640 * 360;
  const askedNumber = Number(params.get("scale"));
  const askedScale = Number.isFinite(askedNumber) && askedNumber > 0 ? Math.min(askedNumber, 4) : 0;
  let software = false;

  function softwareWebGL() {
    const gl = canvas.getContext("webgl2");  // the game's own context, once made
    if (!gl) return false;
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    return /SwiftShader|llvmpipe|softpipe|software/i.test(renderer);
  }

  function fitCanvas() {
    const dpr = window.devicePixelRatio || 1;
    const cssW = canvas.clientWidth * dpr, cssH = canvas.clientHeight * dpr;
    const scale = askedScale > 0 ? askedScale
        : software ? Math.min(1, Math.sqrt(kSoftwarePixels / Math.max(1, cssW * cssH))) : 1;
    const w = Math.max(1, Math.round(cssW * scale));
    const h = Math.max(1, Math.round(cssH * scale));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
  }

  function toPixels(e) {
    const r = canvas.getBoundingClientRect();
    return [(e.clientX - r.left) * canvas.width / Math.max(1, r.width),
            (e.clientY - r.top) * canvas.height / Math.max(1, r.height)];
  }

  const api = {
    build: build,
    firstFrameMs: null,
    firstFrameSinceLoad: null,
    state: () => JSON.parse(Module.ccall("familyday_state", "string", [], [])),
    // An object's rectangle on the page, in CSS pixels: [x0, y0, x1, y1], or
    // null when it is not drawn.
    rect: (name) => {
      const r = JSON.parse(Module.ccall("familyday_rect", "string", ["string"], [name]));
      if (!r) return r;
      const sx = canvas.clientWidth / canvas.width, sy = canvas.clientHeight / canvas.height;
      return [r[0] * sx, r[1] * sy, r[2] * sx, r[3] * sy];
    },
    software: () => software,
    position: (path) => JSON.parse(Module.ccall("familyday_position", "string", ["string"], [path])),
    // A tap at the centre of the object would press it now.
    pressable: (name) => Module.ccall("familyday_pressable", "number", ["string"], [name]) === 1,
    // Starts or stops recording (see the Record button); true while one runs.
    record: () => {
      const on = Module._familyday_record() === 1;
      recordButton.textContent = on ? "Stop recording" : "Record";
      return on;
    },
    // Plays a script (a path in the content folder) and returns its result line.
    runScript: (b, path, trace) =>
      Module.ccall("familyday_run_script", "string", ["string", "string", "number"],
                   [b, path, trace ? 1 : 0]),
    // Plays a script given as text.
    runScriptText: (b, text, trace) => {
      Module.FS.writeFile("/tmp/page.script", text);
      return api.runScript(b, "/tmp/page.script", trace);
    },
    // The build's whole day as `familyday autoplay` plays it: {status, report}.
    autoplay: (b) => JSON.parse(Module.ccall("familyday_autoplay", "string", ["string"], [b])),
    playthroughs: (b) => Module.FS.readdir("/content/playthroughs/" + b)
        .filter((f) => f.endsWith(".script")).sort()
        .map((f) => "playthroughs/" + b + "/" + f),
  };
  window.familyday = api;

  function startPlay() {
    fitCanvas();
    // ?readback=1: the pixels stay readable after each frame is shown (the
    // page's test reads them back); otherwise each frame costs a copy less.
    const readback = params.get("readback") === "1" ? 1 : 0;
    if (Module.ccall("familyday_start", "number", ["string", "string", "number"],
                     [build, startFrom, readback]) !== 0) {
      say("The game could not start: see the console.");
      return;
    }
    software = softwareWebGL();
    say("");
    const frame = (now) => {
      fitCanvas();
      Module._familyday_frame(now, canvas.width, canvas.height);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);

    const pointer = (phase) => (e) => {
      const [x, y] = toPixels(e);
      if (phase === 0) {
        canvas.focus();
        try { canvas.setPointerCapture(e.pointerId); } catch (_) { /* not captured */ }
      }
      Module._familyday_pointer(phase, e.pointerId, x, y, e.button === 2 ? 2 : 0);
      e.preventDefault();
    };
    canvas.addEventListener("pointerdown", pointer(0));
    canvas.addEventListener("pointermove", pointer(1));
    canvas.addEventListener("pointerup", pointer(2));
    canvas.addEventListener("pointercancel", pointer(3));
    canvas.addEventListener("contextmenu", (e) => e.preventDefault());
    window.addEventListener("keydown", (e) => {
      if (e.target instanceof HTMLButtonElement) return;
      Module.ccall("familyday_key", null, ["string", "number"], [keyName(e), 1]);
      if (e.key && e.key.length === 1 && e.key >= "0" && e.key <= "9")
        Module.ccall("familyday_typed", null, ["string"], [e.key]);
      if (["Space", "Up", "Down", "Left", "Right"].includes(keyName(e))) e.preventDefault();
    });
    window.addEventListener("keyup", (e) =>
      Module.ccall("familyday_key", null, ["string", "number"], [keyName(e), 0]));
    // The game pauses (as its pause button would) and saves when the page is
    // hidden: another tab, the phone's home screen, a locked phone.
    document.addEventListener("visibilitychange", () =>
      Module._familyday_hidden(document.visibilityState === "hidden" ? 1 : 0));
    window.addEventListener("pagehide", () => Module._familyday_hidden(1));
    window.addEventListener("blur", () => {
      // Keys held while the page lost the focus would stay down for ever.
      for (const k of ["W", "A", "S", "D", "Up", "Down", "Left", "Right", "F"])
        Module.ccall("familyday_key", null, ["string", "number"], [k, 0]);
    });
  }

  function runScripts() {
    canvas.hidden = true;
    document.getElementById("bar").hidden = true;
    say("");
    if (all) {
      // Each build's day as `familyday autoplay --build B` plays it; the
      // reports are the command's, word for word.
      const reports = [];
      let ok = true;
      for (const b of ["classic", "story"]) {
        const day = api.autoplay(b);
        ok = ok && day.status === 0;
        reports.push("== " + b + "\n" + day.report);
        console.log(reports[reports.length - 1]);
      }
      results.textContent = reports.join("\n");
      result.textContent = ok ? "passed" : "failed";
      return;
    }
    result.textContent = api.runScript(build, script, params.get("trace") !== "0");
  }

  window.Module = {
    canvas: canvas,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    setStatus: (text) => { if (text) say(text); },
    onGameEvent: (kind, text) => {
      if (kind === "first-frame") {
        api.firstFrameMs = performance.now() - pageStart;
        // From the start of the page's loading: fetching the program and
        // the content, compiling, starting the build.
        api.firstFrameSinceLoad = performance.now();
        document.body.dataset.firstFrame = "1";
      } else if (kind === "error") {
        say("The game stopped: " + text);
      } else if (kind === "save-message") {
        saveMessage.textContent = text;
        saveMessage.hidden = !text;
      }
    },
    // After main has registered the component types.
    postRun: [() => {
      // Let the page show its state before a long script run starts.
      if (script || all) setTimeout(runScripts, 0);
      else startPlay();
    }],
    onAbort: (what) => say("The game stopped: " + what),
  };

  document.getElementById("fullscreen").addEventListener("click", () => {
    const el = document.documentElement;
    if (document.fullscreenElement) document.exitFullscreen();
    else if (el.requestFullscreen) {
      el.requestFullscreen({navigationUI: "hide"}).then(() => {
        // A phone in full screen plays in landscape where it may be locked.
        if (screen.orientation && screen.orientation.lock)
          screen.orientation.lock("landscape").catch(() => {});
      }).catch(() => {});
    }
  });
  const recordButton = document.getElementById("record");
  recordButton.addEventListener("click", () => api.record());
  const reset = document.getElementById("reset");
  let armed = null;
  reset.addEventListener("click", () => {
    // A second tap within three seconds resets: one stray tap never does.
    if (armed === null) {
      reset.textContent = "Tap again to reset";
      armed = setTimeout(() => { reset.textContent = "Reset progress"; armed = null; }, 3000);
      return;
    }
    clearTimeout(armed);
    armed = null;
    reset.textContent = "Reset progress";
    Module._familyday_reset_progress();
    if (!saveMessage.textContent) location.reload();
  });
})();
