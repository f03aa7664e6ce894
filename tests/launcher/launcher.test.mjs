import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, test as nodeTest } from "node:test";
import {
  FULL_BRIDGE,
  PAGE_TEXT,
  STORE_KEY,
  inlineScriptText,
  launchBrowser,
  openPage,
  scriptHash,
  servePage,
  startServer,
} from "./harness.mjs";

// The launcher page as the program serves it: the policy header, then the body.
function programServing() {
  const program = process.env.VANTOMA_SERVED_PAGE;
  assert.ok(program, "VANTOMA_SERVED_PAGE must name the build's vantoma_served_page; ctest sets it");
  const out = execFileSync(program, { encoding: "utf8" });
  const newline = out.indexOf("\n");
  return { policy: out.slice(0, newline), body: out.slice(newline + 1) };
}

const MESSAGE = "Bitte eine gültige Adresse eingeben, z. B. https://app.vantoma.de";
const record = (server, mode, autostart) => JSON.stringify({ server, mode, autostart });

// A bound per case, so that a hanging page fails its own case only.
const test = (name, body) => nodeTest(name, { timeout: 30_000 }, body);

let browser;
let server;
before(async () => {
  [browser, server] = await Promise.all([launchBrowser(), startServer()]);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Opens the page for one case and always closes its context.
async function withPage(bridge, options, body) {
  const view = await openPage(browser, server.base, bridge, options);
  try {
    await body(view);
    assert.deepEqual(view.errors, [], "no script errors");
  } finally {
    await view.close();
  }
}

async function connect(page, address) {
  await page.fill("#server", address);
  await page.click("#go");
}

describe("the document", () => {
  test("has one attribute-free inline script at the end of the body and loads nothing", () => {
    assert.equal(PAGE_TEXT.match(/<script\b/g).length, 1);
    assert.match(PAGE_TEXT, /<script>\n[\s\S]*\n<\/script>\n<\/body>\n<\/html>\n$/);
    assert.equal(PAGE_TEXT.match(/<style\b[^>]*>/g).join(), '<style nonce="{{VANTOMA_STYLE_NONCE}}">');
    assert.doesNotMatch(PAGE_TEXT, /\s(src|href|srcset|action)\s*=|url\(|@import|<link\b/i);
    assert.equal(scriptHash(inlineScriptText(PAGE_TEXT)).length, 53);
  });

  test("is served here as the program serves it, with a fresh style nonce each time", () => {
    const nonceOf = (served) => served.body.match(/<style nonce="(\d+)">/)[1];
    const withoutNonce = (served) => {
      const nonce = nonceOf(served);
      return {
        policy: served.policy.replaceAll(`'nonce-${nonce}'`, "'nonce-N'"),
        body: served.body.replaceAll(`nonce="${nonce}"`, 'nonce="N"'),
      };
    };
    const program = [programServing(), programServing()];
    const here = [servePage(PAGE_TEXT), servePage(PAGE_TEXT)];
    // Policy, script hash and page alike; the nonce is the only difference.
    assert.deepEqual(withoutNonce(here[0]), withoutNonce(program[0]));
    assert.match(program[0].policy, /'sha256-[A-Za-z0-9+/]{43}='/);
    assert.notEqual(nonceOf(program[0]), nonceOf(program[1]));
    assert.notEqual(nonceOf(here[0]), nonceOf(here[1]));
  });

  test("structure, accessible names and wordmark", async () => {
    await withPage(FULL_BRIDGE, {}, async ({ page }) => {
      assert.equal(await page.title(), "Vantoma");
      assert.equal(await page.getAttribute("html", "lang"), "de");
      const order = await page.$$eval("main > *", (els) =>
        els.map((e) => e.tagName.toLowerCase() + (e.id ? "#" + e.id : "") + (e.className ? "." + e.className : "")),
      );
      assert.deepEqual(order, [
        "h1", "p", "label", "div.modes", "label#autoRow.check", "div#err.err", "button#go.go", "div#count.count",
      ]);
      await page.getByRole("heading", { level: 1, name: "Vantoma" }).waitFor();
      const field = page.getByRole("textbox", { name: "Server-Adresse" });
      assert.equal(await field.getAttribute("type"), "url");
      assert.equal(await field.getAttribute("placeholder"), "https://app.vantoma.de");
      assert.equal(await field.getAttribute("autocomplete"), "url");
      const group = page.getByRole("radiogroup", { name: "Verwendung" });
      assert.equal(await group.getByRole("radio", { name: /^Verwalten/, checked: true }).count(), 1);
      assert.equal(await group.getByRole("radio", { name: /^Als Bildschirm/, checked: false }).count(), 1);
      const box = page.getByRole("checkbox", {
        name: "Beim Anmelden an Windows automatisch starten",
        includeHidden: true,
      });
      assert.equal(await box.isChecked(), true);
      assert.equal(await page.getByRole("alert").textContent(), "");
      assert.equal(await page.getByRole("button", { name: "Verbinden" }).count(), 1);

      const logo = page.getByRole("img", { name: "Vantoma" });
      const art = await logo.evaluate((svg) => ({
        height: svg.getBoundingClientRect().height,
        width: svg.getBoundingClientRect().width,
        glyphs: getComputedStyle(svg.querySelector("path")).stroke,
        dots: [...svg.querySelectorAll(".dot")].map((d) => getComputedStyle(d).fill),
      }));
      assert.equal(art.height, 38);
      assert.ok(art.width > 38, "width follows the aspect ratio");
      assert.equal(art.glyphs, "rgb(255, 255, 255)");
      assert.deepEqual(art.dots, ["rgb(61, 220, 132)"]);
    });
  });
});

describe("load", () => {
  const defaults = { server: "", checked: ["admin"], rowHidden: true, box: true, countHidden: true };
  const cases = [
    { name: "no record", seed: null, expect: defaults },
    {
      name: "player record with server",
      seed: record("https://s.example", "player", true),
      expect: { server: "https://s.example", checked: ["player"], rowHidden: false, box: true, countHidden: false },
    },
    {
      name: "player record without server",
      seed: JSON.stringify({ mode: "player" }),
      expect: { server: "", checked: ["player"], rowHidden: false, box: true, countHidden: true },
    },
    {
      name: "record with autostart false",
      seed: record("https://s.example", "admin", false),
      expect: { server: "https://s.example", checked: ["admin"], rowHidden: true, box: false, countHidden: true },
    },
    {
      name: "player record with autostart false counts down with the box unticked",
      seed: record("https://s.example", "player", false),
      expect: { server: "https://s.example", checked: ["player"], rowHidden: false, box: false, countHidden: false },
    },
    { name: "text that is not JSON", seed: "{server:", expect: defaults },
    { name: "JSON that is not an object", seed: '["https://s.example","player"]', expect: defaults },
    { name: "JSON null", seed: "null", expect: defaults },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      await withPage({ ...FULL_BRIDGE, seed: c.seed }, {}, async ({ state, calls }) => {
        const s = await state();
        assert.deepEqual(
          { server: s.server, checked: s.checked, rowHidden: s.rowHidden, box: s.box, countHidden: s.countHidden },
          c.expect,
        );
        assert.equal(s.err, "");
        assert.deepEqual(await calls(), [], "nothing is called at load");
      });
    });
  }

  test("the countdown box first shows only the cancel control", async () => {
    await withPage({ ...FULL_BRIDGE, seed: record("https://s.example", "player", true) }, {}, async ({ page }) => {
      assert.equal(await page.locator("#count").evaluate((box) => box.innerHTML), '<span></span> <button type="button">Abbrechen</button>');
    });
  });
});

describe("validation", () => {
  const cases = [
    { typed: "  https://s.example//  ", sent: "https://s.example" },
    { typed: "\thttps://s.example/base///\n", sent: "https://s.example/base" },
    { typed: "http://s.example", sent: "http://s.example" },
    { typed: "https://x", sent: "https://x" },
    { typed: "HTTPS://s.example", sent: null },
    { typed: "Https://s.example", sent: null },
    { typed: "https://s example", sent: null },
    { typed: "https://", sent: null },
    { typed: "https:///", sent: null },
    { typed: "s.example", sent: null },
    { typed: "ftp://s.example", sent: null },
    { typed: "   ", sent: null },
  ];
  for (const c of cases) {
    test(`${JSON.stringify(c.typed)} ${c.sent ? "is sent as " + c.sent : "is refused"}`, async () => {
      await withPage({ ...FULL_BRIDGE, seed: null }, {}, async ({ page, state, calls }) => {
        await connect(page, c.typed);
        const s = await state();
        if (c.sent === null) {
          assert.equal(s.err, MESSAGE);
          assert.equal(s.stored, null, "nothing stored");
          assert.deepEqual(await calls(), [], "nothing called");
        } else {
          assert.equal(s.err, "");
          assert.equal(s.stored, record(c.sent, "admin", false));
          const start = (await calls()).filter((call) => call.name === "start");
          assert.deepEqual(start.map((call) => call.args), [{ server: c.sent, player: false }]);
        }
      });
    });
  }

  test("the error line is emptied by the next connect", async () => {
    await withPage({ ...FULL_BRIDGE, seed: null }, {}, async ({ page, state }) => {
      await connect(page, "nope");
      assert.equal((await state()).err, MESSAGE);
      await connect(page, "https://s.example");
      assert.equal((await state()).err, "");
    });
  });
});

describe("connecting", () => {
  const cases = [
    { name: "admin, start-at-login off", mode: "admin", box: true, enabled: false,
      stored: false, calls: ["isEnabled", "start"] },
    { name: "admin, start-at-login on: switched off", mode: "admin", box: true, enabled: true,
      stored: false, calls: ["isEnabled", "disable", "start"] },
    { name: "player, box ticked: enable", mode: "player", box: true, enabled: false,
      stored: true, calls: ["enable", "start"] },
    { name: "player, box ticked, already on: enable again", mode: "player", box: true, enabled: true,
      stored: true, calls: ["enable", "start"] },
    { name: "player, box unticked, on: switched off", mode: "player", box: false, enabled: true,
      stored: false, calls: ["isEnabled", "disable", "start"] },
    { name: "player, box unticked, off", mode: "player", box: false, enabled: false,
      stored: false, calls: ["isEnabled", "start"] },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      await withPage({ ...FULL_BRIDGE, seed: null, enabled: c.enabled }, {}, async ({ page, state, calls }) => {
        await page.click(`[data-mode=player]`);
        if (!c.box) await page.uncheck("#autostart");
        if (c.mode === "admin") await page.click(`[data-mode=admin]`);
        await connect(page, "https://s.example/");
        const expected = record("https://s.example", c.mode, c.stored);
        const s = await state();
        assert.equal(s.err, "");
        assert.equal(s.stored, expected);
        const made = await calls();
        assert.deepEqual(made.map((call) => call.name), c.calls);
        for (const call of made) assert.equal(call.stored, expected, `record stored before ${call.name}`);
        assert.deepEqual(made.at(-1).args, { server: "https://s.example", player: c.mode === "player" });
      });
    });
  }

  test("after an admin store the box shows unticked in player mode at the next load", async () => {
    await withPage({ ...FULL_BRIDGE, seed: null }, {}, async ({ page, state }) => {
      await connect(page, "https://s.example");
      await page.reload();
      await page.click("[data-mode=player]");
      const s = await state();
      assert.equal(s.rowHidden, false);
      assert.equal(s.box, false);
      assert.equal(s.countHidden, true);
    });
  });

  test("start waits for enable", async () => {
    await withPage({ ...FULL_BRIDGE, seed: null, holdEnable: true }, {}, async ({ page, calls }) => {
      await page.click("[data-mode=player]");
      await connect(page, "https://s.example");
      assert.deepEqual((await calls()).map((call) => call.name), ["enable"]);
      await page.evaluate(() => window.__releaseEnable());
      assert.deepEqual((await calls()).map((call) => call.name), ["enable", "start"]);
    });
  });

  const rejections = [
    { name: "start rejects", bridge: { rejectStart: "Ungültige Server-Adresse" }, mode: "admin",
      shown: "Ungültige Server-Adresse", calls: ["isEnabled", "start"] },
    { name: "start rejects with a scheme message", bridge: { rejectStart: "Die Adresse muss mit https:// beginnen" },
      mode: "player", shown: "Die Adresse muss mit https:// beginnen", calls: ["enable", "start"] },
    { name: "a rejection text is not trimmed or prefixed", bridge: { rejectStart: "  <b>Fehler</b>: x " },
      mode: "admin", shown: "  <b>Fehler</b>: x ", calls: ["isEnabled", "start"] },
    { name: "a rejection that is not a text is shown as text", bridge: { rejectStart: 42 },
      mode: "admin", shown: "42", calls: ["isEnabled", "start"] },
    { name: "enable rejects: start not called", bridge: { rejectEnable: "Autostart nicht möglich" },
      mode: "player", shown: "Autostart nicht möglich", calls: ["enable"] },
    { name: "disable rejects: start not called", bridge: { enabled: true, rejectDisable: "Eintrag gesperrt" },
      mode: "admin", shown: "Eintrag gesperrt", calls: ["isEnabled", "disable"] },
  ];
  for (const c of rejections) {
    test(c.name, async () => {
      await withPage({ ...FULL_BRIDGE, seed: null, ...c.bridge }, {}, async ({ page, state, calls }) => {
        await page.click(`[data-mode=${c.mode}]`);
        await connect(page, "https://s.example");
        const s = await state();
        assert.equal(s.err, c.shown);
        assert.equal(s.stored, record("https://s.example", c.mode, c.mode === "player"), "the record stays");
        assert.deepEqual((await calls()).map((call) => call.name), c.calls);
      });
    });
  }

  test("with the command part only, start is called without start-at-login calls", async () => {
    await withPage({ invoke: true, seed: null }, {}, async ({ page, state, calls }) => {
      await page.click("[data-mode=player]");
      await connect(page, "https://s.example");
      assert.equal((await state()).err, "");
      assert.deepEqual(await calls(), [
        { name: "start", args: { server: "https://s.example", player: true }, stored: record("https://s.example", "player", true) },
      ]);
    });
  });

  const navigations = [
    { name: "no bridge, admin: the page opens the root path", bridge: { seed: null }, mode: "admin", path: "/x/", calls: [] },
    { name: "no bridge, player: the page opens the player path", bridge: { seed: null }, mode: "player", path: "/x/player/", calls: [] },
    { name: "start-at-login part only: enable, then the player path", bridge: { autostart: true, seed: null }, mode: "player",
      path: "/x/player/", calls: ["enable"] },
  ];
  for (const c of navigations) {
    test(c.name, async () => {
      await withPage(c.bridge, {}, async ({ page, calls }) => {
        await page.click(`[data-mode=${c.mode}]`);
        await page.fill("#server", server.base + "/x//");
        await Promise.all([page.waitForURL(server.base + c.path), page.click("#go")]);
        assert.ok(server.requests.includes(c.path), `the server saw ${c.path}`);
        assert.deepEqual((await calls()).map((call) => call.name), c.calls);
        const stored = await page.evaluate((key) => localStorage.getItem(key), STORE_KEY);
        assert.equal(stored, record(server.base + "/x", c.mode, c.mode === "player"));
      });
    });
  }
});

describe("keyboard", () => {
  test("Enter in the field connects; other keys do not", async () => {
    await withPage({ ...FULL_BRIDGE, seed: null }, {}, async ({ page, calls }) => {
      await page.focus("#server");
      await page.keyboard.type("https://s.example");
      await page.keyboard.press("Space");
      await page.keyboard.press("Backspace");
      await page.keyboard.press("Tab");
      assert.deepEqual(await calls(), []);
      await page.focus("#server");
      await page.keyboard.press("Enter");
      assert.deepEqual((await calls()).map((call) => call.name), ["isEnabled", "start"]);
    });
  });

  test("Enter or Space on a mode button only selects it", async () => {
    await withPage({ ...FULL_BRIDGE, seed: null }, {}, async ({ page, state, calls }) => {
      await page.fill("#server", "https://s.example");
      await page.focus("[data-mode=player]");
      await page.keyboard.press("Enter");
      assert.deepEqual((await state()).checked, ["player"]);
      await page.focus("[data-mode=admin]");
      await page.keyboard.press("Space");
      assert.deepEqual((await state()).checked, ["admin"]);
      assert.deepEqual(await calls(), []);
      assert.equal((await state()).stored, null);
    });
  });
});

describe("countdown", () => {
  const seed = record("https://s.example", "player", true);
  const tick = (page) => page.clock.runFor(1000);
  const startCalls = async (calls) => (await calls()).filter((call) => call.name === "start");

  test("counts 10 to 0 one a second and connects at the eleventh tick", async () => {
    await withPage({ ...FULL_BRIDGE, seed }, {}, async ({ page, state, calls }) => {
      assert.equal((await state()).countText, "");
      await page.clock.runFor(999);
      assert.equal((await state()).countText, "", "nothing before the first second");
      await page.clock.runFor(1);
      for (let count = 10; count >= 0; count--) {
        if (count < 10) await tick(page);
        assert.equal((await state()).countText, `Startet als Bildschirm in ${count} s \u2026`);
        assert.equal((await startCalls(calls)).length, count === 0 ? 1 : 0, `after the text ${count}`);
      }
      assert.deepEqual((await startCalls(calls))[0].args, { server: "https://s.example", player: true });
      await page.clock.runFor(30_000);
      assert.equal((await startCalls(calls)).length, 1, "the timer has stopped");
    });
  });

  test("Abbrechen stops it for good", async () => {
    await withPage({ ...FULL_BRIDGE, seed }, {}, async ({ page, state, calls }) => {
      await page.clock.runFor(3000);
      await page.getByRole("button", { name: "Abbrechen" }).click();
      assert.equal((await state()).countHidden, true);
      await page.clock.runFor(30_000);
      assert.deepEqual(await calls(), []);
    });
  });

  test("a failed manual connect and later edits leave it running; it uses the values as they then stand", async () => {
    await withPage({ ...FULL_BRIDGE, seed, rejectStart: "Server nicht erreichbar" }, {}, async ({ page, state, calls }) => {
      await page.clock.runFor(2000);
      await page.click("#go");
      assert.equal((await state()).err, "Server nicht erreichbar");
      assert.equal((await startCalls(calls)).length, 1);
      await page.fill("#server", "https://other.example/");
      await page.click("[data-mode=admin]");
      await page.clock.runFor(8000);
      const s = await state();
      assert.equal(s.countHidden, false);
      assert.equal(s.countText, "Startet als Bildschirm in 1 s \u2026");
      assert.equal((await startCalls(calls)).length, 1);
      await tick(page);
      const starts = await startCalls(calls);
      assert.equal(starts.length, 2);
      assert.deepEqual(starts[1].args, { server: "https://other.example", player: false });
      assert.equal((await state()).stored, record("https://other.example", "admin", false));
    });
  });
});

describe("layout", () => {
  for (const [width, columns] of [[520, 1], [521, 2], [360, 1], [900, 2]]) {
    test(`${width} px wide: ${columns} column${columns > 1 ? "s" : ""} of modes`, async () => {
      await withPage({ ...FULL_BRIDGE, seed: null }, { viewport: { width, height: 800 } }, async ({ page }) => {
        const [a, b] = await page.$$eval(".modes button", (els) => els.map((e) => e.getBoundingClientRect().toJSON()));
        if (columns === 1) {
          assert.equal(a.left, b.left);
          assert.ok(b.top >= a.bottom, "one above the other");
        } else {
          assert.equal(a.top, b.top);
          assert.ok(b.left >= a.right, "side by side");
          assert.equal(a.width, b.width);
        }
      });
    });
  }
});

describe("content security policy", () => {
  const cases = [
    { name: "as served: the script runs and the styles apply", path: "/", scriptRuns: true, styled: true },
    { name: "a wrong hash: the script does not run", path: "/?csp=bad-hash", scriptRuns: false, styled: true },
    { name: "a wrong nonce: the styles do not apply", path: "/?csp=bad-nonce", scriptRuns: true, styled: false },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      await withPage({ ...FULL_BRIDGE, seed: null }, { path: c.path }, async ({ page, response, state }) => {
        const policy = response.headers()["content-security-policy"];
        assert.match(policy, /script-src 'self' 'unsafe-inline' 'sha256-[A-Za-z0-9+/]{43}='/);
        assert.match(policy, /style-src 'self' 'unsafe-inline' 'nonce-\d+'/);
        await page.click("[data-mode=player]");
        const s = await state();
        assert.deepEqual(s.checked, c.scriptRuns ? ["player"] : ["admin"]);
        assert.equal(s.rowHidden, !c.scriptRuns);
        const look = await page.evaluate(() => ({
          body: getComputedStyle(document.body).backgroundColor,
          go: getComputedStyle(document.getElementById("go")).backgroundColor,
        }));
        const styledLook = { body: "rgb(11, 12, 15)", go: "rgb(61, 220, 132)" };
        if (c.styled) assert.deepEqual(look, styledLook);
        else assert.notEqual(look.go, styledLook.go);
      });
    });
  }

  test("the page requests nothing but itself", async () => {
    const seen = server.requests.length;
    await withPage({ ...FULL_BRIDGE, seed: record("https://s.example", "player", true) }, {}, async ({ page, requests, calls }) => {
      await page.fill("#server", "https://s.example/");
      await page.click("[data-mode=admin]");
      await page.click("[data-mode=player]");
      await page.hover("#go");
      await page.clock.runFor(11_000);
      assert.equal((await calls()).filter((call) => call.name === "start").length, 1);
      assert.deepEqual(requests, [server.base + "/"]);
    });
    // The browser itself asks for the site icon; the page asks for nothing.
    assert.deepEqual(server.requests.slice(seen).filter((url) => url !== "/favicon.ico"), ["/"]);
  });
});
