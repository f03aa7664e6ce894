// Serves the launcher page the way the program's asset protocol does and
// opens it in Debian's chromium with a stand-in page bridge.
import { createHash, randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { chromium } from "playwright-core";

export const PAGE_TEXT = readFileSync(new URL("../../launcher/index.html", import.meta.url), "utf8");
export const STORE_KEY = "vantoma.desktop";
export const POLICY =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'unsafe-inline'; connect-src 'self' https: http:";
const NONCE_PLACEHOLDER = "{{VANTOMA_STYLE_NONCE}}";

// Everything between the end of the start tag and the start of the end tag.
export function inlineScriptText(html) {
  const open = "<script>";
  const start = html.indexOf(open);
  const end = html.indexOf("</script>", start);
  if (start < 0 || end < 0) throw new Error("no inline script");
  return html.slice(start + open.length, end);
}

export function scriptHash(text) {
  return "'sha256-" + createHash("sha256").update(text, "utf8").digest("base64") + "'";
}

function freshNonce() {
  return randomBytes(8).readBigUInt64BE().toString(10);
}

// Adds 'self' unless present, then the extra sources, to one directive.
function extendDirective(directives, name, sources) {
  const index = directives.findIndex((d) => d[0] === name);
  const directive = index >= 0 ? directives[index] : directives[directives.push([name]) - 1];
  if (!directive.includes("'self'")) directive.push("'self'");
  directive.push(...sources);
}

export function servePage(html, { hash, nonceInPolicy } = {}) {
  const nonces = [];
  const body = html.replaceAll(NONCE_PLACEHOLDER, () => {
    const nonce = freshNonce();
    nonces.push(nonce);
    return nonce;
  });
  const directives = POLICY.split(";").map((d) => d.trim().split(/\s+/)).filter((d) => d[0]);
  const styleNonces = nonceInPolicy ? [nonceInPolicy] : nonces;
  extendDirective(directives, "style-src", styleNonces.map((n) => `'nonce-${n}'`));
  extendDirective(directives, "script-src", [hash ?? scriptHash(inlineScriptText(html))]);
  return { body, policy: directives.map((d) => d.join(" ")).join("; ") };
}

// Variants: "/" as the program serves it, "/?csp=bad-hash" with a hash of
// other text, "/?csp=bad-nonce" with a style nonce the page does not carry.
export async function startServer() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    const url = new URL(req.url, "http://127.0.0.1");
    if (url.pathname !== "/") {
      res.writeHead(404, { "Content-Type": "text/plain" });
      res.end("not here");
      return;
    }
    const variant = url.searchParams.get("csp");
    const { body, policy } = servePage(PAGE_TEXT, {
      hash: variant === "bad-hash" ? scriptHash("something else") : undefined,
      nonceInPolicy: variant === "bad-nonce" ? freshNonce() : undefined,
    });
    res.writeHead(200, {
      "Content-Type": "text/html; charset=utf-8",
      "Content-Security-Policy": policy,
      "Cache-Control": "no-store",
    });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { base, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
}

// Runs in the page before its own script. Options:
//   seed: text to store under the record key once per tab (null: none)
//   invoke, autostart: which parts of the bridge exist (neither: no object)
//   enabled: start-at-login state at load
//   rejectStart, rejectEnable, rejectDisable: rejection values
//   holdEnable: enable answers only once window.__releaseEnable() is called
// Every call is recorded, with the stored record as it stood at that moment,
// in the tab's session storage so that it survives the page navigating away.
function standInBridge(opts) {
  const key = "vantoma.desktop";
  if ("seed" in opts && !sessionStorage.getItem("seeded")) {
    sessionStorage.setItem("seeded", "1");
    if (opts.seed === null) localStorage.removeItem(key);
    else localStorage.setItem(key, opts.seed);
  }
  if (!opts.invoke && !opts.autostart) return;

  const record = (name, args) => {
    const calls = JSON.parse(sessionStorage.getItem("calls") ?? "[]");
    calls.push({ name, args, stored: localStorage.getItem(key) });
    sessionStorage.setItem("calls", JSON.stringify(calls));
  };
  const answer = (rejection, value) =>
    rejection === undefined ? Promise.resolve(value) : Promise.reject(rejection);
  const bridge = {};
  if (opts.invoke) {
    bridge.invoke = (name, args) => {
      record(name, args);
      return answer(opts.rejectStart, null);
    };
  }
  if (opts.autostart) {
    let enabled = Boolean(opts.enabled);
    bridge.autostart = {
      enable() {
        record("enable");
        if (opts.holdEnable) {
          return new Promise((resolve) => {
            window.__releaseEnable = () => {
              enabled = true;
              resolve();
            };
          });
        }
        if (opts.rejectEnable === undefined) enabled = true;
        return answer(opts.rejectEnable);
      },
      disable() {
        record("disable");
        if (opts.rejectDisable === undefined) enabled = false;
        return answer(opts.rejectDisable);
      },
      isEnabled() {
        record("isEnabled");
        return answer(undefined, enabled);
      },
    };
  }
  window.vantoma = bridge;
}

export const FULL_BRIDGE = { invoke: true, autostart: true };

function pageState() {
  const $ = (id) => document.getElementById(id);
  const checked = [...document.querySelectorAll(".modes button")]
    .filter((b) => b.getAttribute("aria-checked") === "true")
    .map((b) => b.dataset.mode);
  const span = $("count").querySelector("span");
  return {
    server: $("server").value,
    checked,
    rowHidden: $("autoRow").hidden,
    box: $("autostart").checked,
    countHidden: $("count").hidden,
    countText: span ? span.textContent : null,
    err: $("err").textContent,
    stored: localStorage.getItem("vantoma.desktop"),
  };
}

// One fresh context per case, its clock paused so that nothing fires unless
// the test moves time on.
export async function openPage(browser, base, bridge, { path = "/", viewport } = {}) {
  const context = await browser.newContext(viewport ? { viewport } : {});
  await context.addInitScript(standInBridge, bridge);
  const page = await context.newPage();
  const requests = [];
  page.on("request", (r) => requests.push(r.url()));
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  const start = Date.UTC(2025, 0, 6, 8, 0, 0);
  await page.clock.install({ time: start });
  await page.clock.pauseAt(start + 1000);
  const response = await page.goto(base + path);
  return {
    page,
    response,
    requests,
    errors,
    calls: () => page.evaluate(() => JSON.parse(sessionStorage.getItem("calls") ?? "[]")),
    state: () => page.evaluate(pageState),
    close: () => context.close(),
  };
}
