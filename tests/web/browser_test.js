// The page in Debian's headless Chromium, driven over the DevTools protocol
// (puppeteer-core pointed at the system's Chromium; no browser is
// downloaded). Serves build/web/site on a free port of 127.0.0.1 and checks:
// both builds' first playthrough passes inside the page, the first scene is
// drawn, emulated touch presses buttons and drags the stick while another
// finger taps, a hidden page pauses the game, and a reload keeps the save.
// Skipped, saying why, only where Chromium cannot start.
"use strict";
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const root = path.resolve(__dirname, "../..");
const site = process.argv[2] || path.join(root, "build/web/site");
let failures = 0;
function check(ok, what, detail) {
  console.log((ok ? "ok   " : "FAIL ") + what + (ok || detail === undefined ? "" : ": " + detail));
  if (!ok) failures += 1;
}

function findChromium() {
  if (process.env.FAMILYDAY_CHROMIUM) return process.env.FAMILYDAY_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", "command -v " + name], { encoding: "utf8" }).trim();
    } catch (_) { /* not this one */ }
  }
  return null;
}

function serve() {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [path.join(root, "app/web/serve.py"), site, "--port", "0", "--quiet"],
                         { stdio: ["ignore", "pipe", "inherit"] });
    server.stdout.on("data", (d) => {
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(String(d));
      if (m) resolve({ server, url: "http://127.0.0.1:" + m[1] + "/" });
    });
    server.on("exit", (code) => reject(new Error("the page's server stopped (" + code + ")")));
  });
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
  const { server, url } = await serve();
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
                "--disable-renderer-backgrounding", "--disable-background-timer-throttling"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // Chromium refuses root otherwise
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

    // The classic build from its first scene, on a phone-sized landscape screen with touch.
    await page.setViewport({ width: 800, height: 450, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    await page.goto(url + "?build=classic");
    if (!(await until(page, () => document.body.dataset.firstFrame === "1", null, "the first frame is drawn"))) return;
    await until(page, () => familyday.state().frame > 20, null, "the splash plays");
    const logo = await rect(page, "/Canvas/Logo");
    check(logo !== null, "the splash shows its logo");
    if (logo) {
      const px = await page.evaluate((at) => {
        const c = document.getElementById("canvas");
        const copy = document.createElement("canvas");
        copy.width = c.width;
        copy.height = c.height;
        const g = copy.getContext("2d");
        g.drawImage(c, 0, 0);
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
      const pause = await rect(page, "/Canvas/HUD/PauseBtn");
      check(pause !== null, "the pause button shows");
      if (pause) {
        const p = centre(pause);
        await cdp.send("Input.dispatchTouchEvent", { type: "touchStart",
          touchPoints: [{ x: pad.x, y: pad.y - 200, id: 1 }, { x: p.x, y: p.y, id: 2 }] });
        check((await state(page)).stick[1] > 0.9, "the stick stays pushed while a second finger is down");
        await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      } else {
        await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      }
      check(knobBefore !== null, "the stick has its knob");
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
