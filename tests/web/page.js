// What the browser test and the page's benchmarks share: Debian's Chromium,
// headless with SwiftShader's WebGL, and build/web/site served on a free
// port of 127.0.0.1.
"use strict";
const { spawn, execFileSync } = require("child_process");
const path = require("path");

const root = path.resolve(__dirname, "../..");

function findChromium() {
  if (process.env.FAMILYDAY_CHROMIUM) return process.env.FAMILYDAY_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", "command -v " + name], { encoding: "utf8" }).trim();
    } catch (_) { /* not this one */ }
  }
  return null;
}

function serve(site) {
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

// Chromium's switches: WebGL through SwiftShader, nothing fetched, no
// throttling of a page that is not in front.
function chromiumArgs(extra = []) {
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
                "--disable-renderer-backgrounding", "--disable-background-timer-throttling", ...extra];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // Chromium refuses root otherwise
  return args;
}

module.exports = { root, findChromium, serve, chromiumArgs };
