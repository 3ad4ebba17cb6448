// The page in Debian's headless Chromium, driven over the DevTools protocol
// (puppeteer-core pointed at the system's Chromium; no browser is
// downloaded). Serves build/web/site on a free port of 127.0.0.1 and checks:
// both builds' first playthrough passes inside the page, both builds' days
// there give the native `familyday autoplay`'s report, the first scene is
// drawn, emulated touch presses buttons and drags the stick while another
// finger taps the pause button, a hidden page pauses the game, a reload
// keeps the save, and a recording made in the page replays there.
// Skipped, saying why, only where Chromium cannot start.
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { root, findChromium, serve, chromiumArgs } = require("./page.js");

const site = process.argv[2] || path.join(root, "build/web/site");
let failures = 0;
function check(ok, what, detail) {
  console.log((ok ? "ok   " : "FAIL ") + what + (ok || detail === undefined ? "" : ": " + detail));
  if (!ok) failures += 1;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(page, fn, arg, what, timeout = 30000) {
  try {
    await page.waitForFunction(fn, { timeout, polling: 50 }, arg);
    return true;
  } catch (_) {
    check(false, what, "not within " + timeout / 1000 + " s");
    return false;
  }
}
const state = (page) => page.evaluate(() => familyday.state());
const rect = (page, p) => page.evaluate((p) => familyday.rect(p), p);
const centre = (r) => ({ x: (r[0] + r[2]) / 2, y: (r[1] + r[3]) / 2 });

async function tap(cdp, at, id = 1) {
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: at.x, y: at.y, id }] });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

async function main() {
  if (!fs.existsSync(path.join(site, "familyday.wasm"))) {
    console.error("error: " + site + " holds no familyday.wasm; build it first (scripts/web --no-serve)");
    process.exit(2);
  }
  let puppeteer;
  try {
    puppeteer = require("puppeteer-core");
  } catch (_) {
    console.error("error: puppeteer-core is missing: run `npm ci` in tests/web");
    process.exit(2);
  }
  const chromium = findChromium();
  if (!chromium) {
    console.log("browser test skipped: no chromium on PATH (scripts/setup installs Debian's; FAMILYDAY_CHROMIUM names another)");
    return;
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "familyday-browser-"));
  const { server, url } = await serve(site);
  const args = chromiumArgs();
  let browser;
  try {
    try {
      browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
    } catch (e) {
      console.log("browser test skipped: Chromium (" + chromium + ") cannot start here: " + e.message.split("\n")[0]);
      return;
    }
    const page = await browser.newPage();
    page.on("pageerror", (e) => check(false, "no error in the page", e.message));

    // Both builds' first level, played from its playthrough inside the page.
    for (const build of ["story", "classic"]) {
      const script = "playthroughs/" + build + "/level-01.script";
      await page.goto(url + "?build=" + build + "&script=" + script + "&trace=0");
      if (await until(page, () => document.getElementById("result").textContent !== "", null, build + " level 1 ends", 120000)) {
        const result = await page.$eval("#result", (e) => e.textContent);
        check(result === "passed", build + ": " + script + " passes in the page", result);
      }
    }

    // Every playthrough of both builds: each day played in the page gives
    // the report `familyday autoplay` prints natively, but for the wall time.
    const app = process.env.FAMILYDAY_APP || path.join(root, "build/default/app/familyday");
    if (fs.existsSync(app)) {
      for (const build of ["classic", "story"]) {
        const day = await page.evaluate((b) => familyday.autoplay(b), build);
        const native = execFileSync(app, ["autoplay", "--build", build], { encoding: "utf8" });
        const report = (text) => text.replace(/ in [0-9.]+ s of wall time/, "");
        check(day.status === 0 && report(day.report) === report(native),
              build + ": the day in the page gives the native autoplay's report",
              "page:\n" + day.report + "\nnative:\n" + native);
      }
    } else {
      console.log("note: " + app + " is not built; the days in the page are not compared with it");
    }

    // The classic build from its first scene, on a phone-sized landscape screen with touch.
    await page.setViewport({ width: 800, height: 450, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    await page.goto(url + "?build=classic&readback=1");
    if (!(await until(page, () => document.body.dataset.firstFrame === "1", null, "the first frame is drawn"))) return;
    await until(page, () => familyday.state().frame > 20, null, "the splash plays");
    // SwiftShader is a software WebGL: it draws fewer pixels than the page
    // has, stretched over it (the taps below land through that stretch).
    const drawing = await page.evaluate(() => {
      const c = document.getElementById("canvas");
      return { software: familyday.software(), w: c.width, h: c.height, cssW: c.clientWidth, cssH: c.clientHeight };
    });
    check(drawing.software && drawing.w * drawing.h <= 640 * 360 && drawing.w < drawing.cssW &&
          Math.abs(drawing.w / drawing.h - drawing.cssW / drawing.cssH) < 0.01,
          "software WebGL draws fewer pixels, in the page's shape", JSON.stringify(drawing));
    const logo = await rect(page, "/Canvas/Logo");
    check(logo !== null, "the splash shows its logo");
    if (logo) {
      const px = await page.evaluate((at) => {
        const c = document.getElementById("canvas");
        // Stretched over the page as the browser shows it: the drawing may
        // have fewer pixels than the page (software WebGL).
        const copy = document.createElement("canvas");
        copy.width = c.clientWidth;
        copy.height = c.clientHeight;
        const g = copy.getContext("2d");
        g.drawImage(c, 0, 0, copy.width, copy.height);
        return at.map(([x, y]) => Array.from(g.getImageData(Math.round(x), Math.round(y), 1, 1).data));
      }, [[logo[0] + 2, (logo[1] + logo[3]) / 2], [4, 440]]);
      const near = (p, q) => p.slice(0, 3).every((v, i) => Math.abs(v - q[i]) <= 24);
      // The logo's colour in scenes/splash.json, where its fill has begun; the sky elsewhere.
      check(near(px[0], [242, 178, 51]), "the splash's logo is drawn where it stands", JSON.stringify(px[0]));
      check(!near(px[1], [242, 178, 51]), "the rest of the screen is not the logo", JSON.stringify(px[1]));
    }
    const cdp = await page.createCDPSession();
    if (!(await until(page, () => familyday.rect("/Canvas/PlayBtn") !== null, null, "the main menu shows", 20000))) return;
    await tap(cdp, centre(await rect(page, "/Canvas/PlayBtn")));
    await until(page, () => familyday.state().scenes.includes("LevelSelection"), null, "a tap on Play opens the level selection");
    check((await state(page)).lastPressed.endsWith("PlayBtn"), "the tap pressed Play", (await state(page)).lastPressed);
    await until(page, () => familyday.rect("/Canvas/Levels/Buttons/Level0") !== null, null, "level 1's button shows");
    await tap(cdp, centre(await rect(page, "/Canvas/Levels/Buttons/Level0")));
    // The level's brief, then its Play button.
    await until(page, () => familyday.rect("/Canvas/PlayBtn") !== null, null, "a tap on level 1 shows its brief");
    await tap(cdp, centre(await rect(page, "/Canvas/PlayBtn")));
    await until(page, () => familyday.state().scenes.includes("GamePlay"), null, "a tap on Play starts level 1");
    if (await until(page, () => familyday.rect("/Canvas/SkipCutsceneBtn") !== null, null, "the opening moment can be skipped"))
      await tap(cdp, centre(await rect(page, "/Canvas/SkipCutsceneBtn")));
    if (await until(page, () => familyday.rect("/Canvas/Controls/PadBase") !== null, null, "the stick shows")) {
      // One finger pushes the stick forward while another comes down on pause.
      const pad = centre(await rect(page, "/Canvas/Controls/PadBase"));
      const knobBefore = await rect(page, "/Canvas/Controls/PadBase/playerCnt");
      const before = await page.evaluate(() => familyday.position("/Player"));
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: pad.x, y: pad.y, id: 1 }] });
      await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: pad.x, y: pad.y - 200, id: 1 }] });
      await sleep(1000);
      const held = await state(page);
      check(held.stick[1] > 0.9, "dragging the stick up pushes it forward", JSON.stringify(held.stick));
      const after = await page.evaluate(() => familyday.position("/Player"));
      const moved = before && after && Math.hypot(after[0] - before[0], after[2] - before[2]);
      check(moved > 0.5, "the player walks while the stick is held", moved);
      // The level's brief covers the pause button at first; a tap counts
      // once a person could press it.
      const pauseBtn = "/Canvas/HUD/PauseBtn";
      if (await until(page, (p) => familyday.pressable(p), pauseBtn, "the pause button can be pressed")) {
        const p = centre(await rect(page, pauseBtn));
        const presses = (await state(page)).presses;
        await cdp.send("Input.dispatchTouchEvent", { type: "touchStart",
          touchPoints: [{ x: pad.x, y: pad.y - 200, id: 1 }, { x: p.x, y: p.y, id: 2 }] });
        check((await state(page)).stick[1] > 0.9, "the stick stays pushed while a second finger is down");
        // The second finger lifts (a touchEnd lifts the points it names);
        // the first still holds the stick.
        await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [{ x: p.x, y: p.y, id: 2 }] });
        await until(page, () => familyday.state().timeScale === 0, null, "the second finger's tap pauses the game");
        const paused = await state(page);
        check(paused.presses === presses + 1 && paused.lastPressed.endsWith("PauseBtn"),
              "the tap pressed the pause button once", JSON.stringify({ presses: paused.presses, last: paused.lastPressed }));
        check(paused.stick[1] > 0.9, "the first finger still holds the stick", JSON.stringify(paused.stick));
      }
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      check(knobBefore !== null, "the stick has its knob");
      // Back to the game, so that hiding the page has something to pause.
      if (await until(page, () => familyday.pressable("ResumeBtn"), null, "the pause panel's Resume shows")) {
        await tap(cdp, centre(await rect(page, "ResumeBtn")));
        await until(page, () => familyday.state().timeScale > 0, null, "Resume plays on");
      }
    }

    // A hidden page pauses as the pause button would.
    await page.evaluate(() => {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    const hidden = await state(page);
    check(hidden.hidden && hidden.timeScale === 0, "hiding the page pauses the game", JSON.stringify({ timeScale: hidden.timeScale, pressed: hidden.lastPressed }));
    check(hidden.lastPressed.endsWith("PauseBtn"), "it paused through the pause button", hidden.lastPressed);
    check(!hidden.savePending, "hiding the page stored the save");

    // The save survives a reload.
    const saved = hidden.saved;
    check(Object.keys(saved).length > 0, "playing wrote the save", JSON.stringify(saved));
    await page.reload();
    await until(page, () => document.body.dataset.firstFrame === "1", null, "the page starts again");
    const again = await state(page);
    check(JSON.stringify(again.saved) === JSON.stringify(saved), "the save is there after a reload",
          JSON.stringify(again.saved) + " vs " + JSON.stringify(saved));
    check(again.saveMessage === "", "the save was read without complaint", again.saveMessage);

    // A recording made in the page: Record, a tap on Play, Stop; the script
    // it gives plays back to a pass in the page.
    if (await until(page, () => familyday.rect("/Canvas/PlayBtn") !== null, null, "the main menu shows again", 20000)) {
      check(await page.evaluate(() => familyday.record()), "Record starts a recording");
      await until(page, () => familyday.pressable("/Canvas/PlayBtn"), null, "Play can be pressed while recording");
      await tap(cdp, centre(await rect(page, "/Canvas/PlayBtn")));
      await until(page, () => familyday.state().scenes.includes("LevelSelection"), null, "the recorded tap opens the level selection");
      await sleep(300);
      check(!(await page.evaluate(() => familyday.record())), "Stop ends it");
      const recorded = (await state(page)).recorded;
      check(/^load "/m.test(recorded) && /^press /m.test(recorded), "the recording holds the scene and the press", recorded);
      const replay = await page.evaluate((t) => familyday.runScriptText(familyday.build, t, false), recorded);
      check(replay === "passed", "the recording plays back in the page", replay);
    }
  } finally {
    if (browser) await browser.close();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then(() => {
  if (failures) {
    console.log(failures + " browser check(s) failed");
    process.exit(1);
  }
}, (e) => {
  console.error("error: " + (e && e.stack || e));
  process.exit(1);
});
