// The page's figures for the benchmarks in bench/window/bench_window.cpp
// (BM_Page*), taken in Debian's headless Chromium with SwiftShader on the
// cores this process may use (the benchmark pins it to two). Prints one
// line of JSON.
//
//   node bench_page.js SITE play BUILD SECONDS [QUERY]
//                                                the heaviest level at 1280x720 (QUERY, e.g.
//                                                "scale=1", is added to the page's address)
//   node bench_page.js SITE day BUILD ROUNDS     the whole day, as autoplay plays it
//   node bench_page.js SITE days BUILD 0         the same, one day for each line "day" read
//                                                from stdin, its time printed as a line of
//                                                JSON ({"dayMs": ...}), after a first line
//                                                {"ready": true}: the caller times its own
//                                                runs in between, on the same machine's
//                                                same minute (its speed drifts)
//   node bench_page.js SITE first BUILD ROUNDS   page load to first frame; download size
//   node bench_page.js SITE compare BUILD ROUNDS OTHER_SITE LEVEL
//                                                one level's median frame in this page and in
//                                                another build of it, in turn for ROUNDS rounds
//                                                of 1.5 s each: a change's effect on drawing
//                                                beside its baseline on the same minute
//   node bench_page.js SITE profile BUILD ROUNDS the day under Chromium's sampling profiler:
//                                                the functions taking the most time (their
//                                                names only in a build linked with
//                                                --profiling-funcs)
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { findChromium, serve, chromiumArgs } = require("./page.js");

const [site, mode, build, count, query, levelArg] = process.argv.slice(2);
const n = Number(count);

// What is undone on any way out (fail() exits at once): the page servers
// stopped, the browser's profile folder removed.
const atExit = [];
process.on("exit", () => {
  for (const undo of atExit) {
    try {
      undo();
    } catch (_) { /* the rest still */ }
  }
});

function fail(why) {
  console.log(JSON.stringify({ error: why }));
  process.exit(1);
}

// CPU seconds of the browser and every process under it, from /proc.
function cpuSeconds(rootPid) {
  const tick = 100;  // USER_HZ on Linux
  const stats = {};
  for (const d of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const text = fs.readFileSync("/proc/" + d + "/stat", "utf8");
      const f = text.slice(text.lastIndexOf(")") + 2).split(" ");
      stats[d] = { ppid: f[1], cpu: (Number(f[11]) + Number(f[12])) / tick };
    } catch (_) { /* gone */ }
  }
  let total = 0;
  const inTree = (pid) => {
    for (let p = pid, hops = 0; p && hops < 64; p = stats[p] && stats[p].ppid, ++hops)
      if (p === String(rootPid)) return true;
    return false;
  };
  for (const pid of Object.keys(stats)) if (inTree(pid)) total += stats[pid].cpu;
  return total;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

async function main() {
  let puppeteer;
  try {
    puppeteer = require("puppeteer-core");
  } catch (_) {
    fail("puppeteer-core is missing: run `npm ci` in tests/web");
  }
  const chromium = findChromium();
  if (!chromium) fail("no chromium on PATH (scripts/setup installs Debian's)");
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "familyday-bench-"));
  atExit.push(() => fs.rmSync(profile, { recursive: true, force: true }));
  if (mode !== "days" && !(Number.isInteger(n) && n >= 1))
    fail(mode + ": the count (ROUNDS or SECONDS) must be a whole number from 1, not " + count);
  const level = Number(levelArg || 1);
  if (mode === "compare" && !(Number.isInteger(level) && level >= 1 && level <= 15))
    fail("compare: LEVEL must be a level from 1 to 15, not " + levelArg);
  const { server, url } = await serve(site);
  atExit.push(() => server.kill());
  const other = mode === "compare" ? await serve(query) : null;
  if (other) atExit.push(() => other.server.kill());
  // Frames as fast as the page can make them, not at the display's 60 Hz.
  // The page is put together on the screen by the CPU, as Chromium does on a
  // machine with no GPU it trusts (the case SwiftShader's WebGL stands for).
  // FAMILYDAY_PAGE_COMPOSITING=gpu has SwiftShader compose it too: there the
  // page runs ahead of the GPU process, which reads higher, so the CPU's is
  // the figure given.
  const extra = process.env.FAMILYDAY_PAGE_COMPOSITING === "gpu" ? [] : ["--disable-gpu-compositing"];
  const args = chromiumArgs(["--disable-frame-rate-limit", "--disable-gpu-vsync", ...extra]);
  let browser;
  try {
    try {
      browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
    } catch (e) {
      fail("Chromium cannot start here: " + e.message.split("\n")[0]);
    }
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720, deviceScaleFactor: 1 });
    const firstFrame = () => page.waitForFunction(() => document.body.dataset.firstFrame === "1",
                                                  { timeout: 60000, polling: 20 });
    if (mode === "play") {
      // Every level for a second; the one with the slowest median frame (as
      // the desktop window's benchmark picks) is measured for n seconds.
      const levels = await playLevels(page, url, firstFrame, 15, 1);
      let heaviest = 0;
      for (let i = 1; i < levels.length; ++i) if (levels[i].medianMs > levels[heaviest].medianMs) heaviest = i;
      const [m] = await playLevels(page, url, firstFrame, 1, n, heaviest);
      console.log(JSON.stringify({ level: heaviest + 1, ...m, levelMs: levels.map((l) => l.medianMs) }));
    } else if (mode === "day" || mode === "days") {
      await page.goto(url + "?build=" + build + "&script=playthroughs/" + build + "/level-01.script&trace=0");
      await page.waitForFunction(() => document.getElementById("result").textContent !== "",
                                 { timeout: 120000, polling: 50 });
      const day = () => page.evaluate((b) => {
        const t0 = performance.now();
        const day = familyday.autoplay(b);
        if (day.status !== 0) throw new Error("the " + b + " day failed in the page");
        return performance.now() - t0;
      }, build);
      if (mode === "day") {
        const ms = [];
        for (let i = 0; i < n; ++i) ms.push(await day());
        console.log(JSON.stringify({ dayMs: median(ms), rounds: ms }));
      } else {
        console.log(JSON.stringify({ ready: true }));
        const lines = require("readline").createInterface({ input: process.stdin });
        for await (const line of lines) {
          if (line.trim() !== "day") fail("expected \"day\" on stdin, read " + JSON.stringify(line));
          console.log(JSON.stringify({ dayMs: await day() }));
        }
      }
    } else if (mode === "compare") {
      const start = "playthroughs/" + build + "/level-" + String(level).padStart(2, "0") + ".script";
      const sites = [{ site, url, ms: [] }, { site: query, url: other.url, ms: [] }];
      for (let r = 0; r < n; ++r) {
        for (const s of sites) {
          await page.goto(s.url + "?build=" + build + "&start=" + start);
          await firstFrame();
          await sleep(800);  // past the load
          s.ms.push(median(await frameTimes(page, 1500)));
        }
      }
      console.log(JSON.stringify({
        level,
        sites: sites.map((s) => ({ site: s.site, medianMs: median(s.ms), rounds: s.ms })),
      }));
    } else if (mode === "profile") {
      await page.goto(url + "?build=" + build + "&script=playthroughs/" + build + "/level-01.script&trace=0");
      await page.waitForFunction(() => document.getElementById("result").textContent !== "",
                                 { timeout: 120000, polling: 50 });
      const cdp = await page.createCDPSession();
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
      await cdp.send("Profiler.start");
      await page.evaluate((b, rounds) => { for (let i = 0; i < rounds; ++i) familyday.autoplay(b); }, build, n);
      const { profile } = await cdp.send("Profiler.stop");
      // Samples per function, by itself and with what it calls.
      const byId = new Map(profile.nodes.map((node) => [node.id, node]));
      const parent = new Map();
      for (const node of profile.nodes) for (const c of node.children || []) parent.set(c, node.id);
      const hits = new Map();
      for (const id of profile.samples) hits.set(id, (hits.get(id) || 0) + 1);
      const self = new Map(), total = new Map();
      for (const [id, k] of hits) {
        const name = (node) => node.callFrame.functionName || "(anonymous " + node.callFrame.url + ")";
        self.set(name(byId.get(id)), (self.get(name(byId.get(id))) || 0) + k);
        const seen = new Set();
        for (let at = id; at !== undefined; at = parent.get(at)) {
          const f = name(byId.get(at));
          if (!seen.has(f)) total.set(f, (total.get(f) || 0) + k);
          seen.add(f);
        }
      }
      const all = profile.samples.length;
      const top = (m) => [...m].sort((a, b) => b[1] - a[1]).slice(0, 40)
          .map(([f, k]) => [Math.round(1000 * k / all) / 10, f]);
      console.log(JSON.stringify({ samples: all, selfPercent: top(self), totalPercent: top(total) }));
    } else if (mode === "first") {
      await page.setCacheEnabled(false);
      const ms = [];
      for (let i = 0; i < n; ++i) {
        await page.goto(url + "?build=" + build);
        await firstFrame();
        ms.push(await page.evaluate(() => familyday.firstFrameSinceLoad));
      }
      let gzip = 0, raw = 0;
      for (const f of ["index.html", "familyday-page.js", "familyday.js", "familyday.wasm", "familyday.data"]) {
        const bytes = fs.readFileSync(path.join(site, f));
        raw += bytes.length;
        gzip += zlib.gzipSync(bytes, { level: 9 }).length;
      }
      console.log(JSON.stringify({ firstFrameMs: median(ms), rounds: ms, bytes: raw, gzipBytes: gzip }));
    } else {
      fail("unknown mode " + mode);
    }
  } finally {
    if (browser) await browser.close();
    // The servers' pipes would keep this process from ever ending.
    server.kill();
    if (other) other.server.kill();
  }

  // The time from one frame's start to the next's, as the page runs them, for `ms`.
  function frameTimes(page, ms) {
    return page.evaluate((ms) => new Promise((done) => {
      const at = [];
      const tick = (now) => {
        at.push(now);
        if (now - at[0] < ms) requestAnimationFrame(tick);
        else done(at.slice(1).map((t, i) => t - at[i]));
      };
      requestAnimationFrame(tick);
    }), ms);
  }

  async function playLevels(page, url, firstFrame, levels, seconds, from = 0) {
    const out = [];
    for (let i = from; i < from + levels; ++i) {
      const start = "playthroughs/" + build + "/level-" + String(i + 1).padStart(2, "0") + ".script";
      await page.goto(url + "?build=" + build + "&start=" + start + (query ? "&" + query : ""));
      await firstFrame();
      await sleep(1000);  // past the load
      const s0 = await page.evaluate(() => familyday.state());
      const c0 = cpuSeconds(browser.process().pid);
      const t0 = Date.now();
      const frameMs = await frameTimes(page, seconds * 1000);
      const s1 = await page.evaluate(() => familyday.state());
      const c1 = cpuSeconds(browser.process().pid);
      const wall = (Date.now() - t0) / 1000;
      const frames = s1.framesDrawn - s0.framesDrawn;
      const logicFrames = s1.logicFrames - s0.logicFrames;
      out.push({
        medianMs: frameMs.length ? median(frameMs) : Infinity,
        fps: frames / wall,
        cpuMs: 1000 * (c1 - c0) / Math.max(1, frames),
        logicMs: (s1.logicMsTotal - s0.logicMsTotal) / Math.max(1, logicFrames),
        drawMs: (s1.drawMsTotal - s0.drawMsTotal) / Math.max(1, frames),
        scene: s1.scenes,
        size: s1.size,
        draws: s1.draws,
      });
    }
    return out;
  }
}

main().catch((e) => fail(String(e && e.message || e)));
