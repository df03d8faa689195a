// The web page in headless Chromium, driven by real key events: for the key
// scripts of the DOS and Linux runs, every screen, attribute and cursor the
// page shows must be the emulated PC's for the same keys, and the file it
// saves the same bytes.
//
//   node tests/web/page_test.js --page lxconfig.html --reference reference_keys
//        --lxconfig lxconfig [--screenshot FILE]
"use strict";

const assert = require("node:assert/strict");
const { execFileSync, spawn } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const puppeteer = require("puppeteer-core");

const top = path.resolve(__dirname, "..", "..");
const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const needed of ["page", "reference", "lxconfig"]) {
  if (!options[needed]) {
    console.error("usage: page_test.js --page FILE --reference PROGRAM --lxconfig PROGRAM [--screenshot FILE]");
    process.exit(2);
  }
}
// The page carries the save with its folder and lock rules, its storage and
// folder code, the screen reader's text and the touch keys.
const PAGE_CEILING = 440 * 1024;
// The page's first screen must come within 300 ms on a quiet machine; the
// test stops only far above that, as other suites share the machine.
const FIRST_SCREEN_LIMIT_MS = 3000;
// A key's effect is drawn before the next frame (16.7 ms) on a quiet machine.
const KEY_TO_SCREEN_LIMIT_MS = 250;
const WAIT_MS = 20000;

const work = fs.mkdtempSync(path.join(os.tmpdir(), "lxconfig-web-"));

// ---- the emulated PC's side ---------------------------------------------------------
// What the emulated PC shows before each keystroke of `script` and at its
// end, and the LEXIMOR.CFG it leaves.
function reference(name, script, { initial = null, tail = null } = {}) {
  const json = path.join(work, name + ".json"), file = path.join(work, name + ".cfg");
  const args = ["--json", json, "--at-prompt"];
  if (initial) {
    const start = path.join(work, name + ".start");
    fs.writeFileSync(start, initial);
    args.push("--initial", start);
  }
  if (tail !== null) args.push("--tail", tail);
  execFileSync(options.reference, [...args, script, file], { stdio: ["ignore", "inherit", "inherit"] });
  return { screens: JSON.parse(fs.readFileSync(json, "utf8")), file: fs.readFileSync(file) };
}

function show(file) {
  const folder = fs.mkdtempSync(path.join(work, "show-"));
  fs.writeFileSync(path.join(folder, "LEXIMOR.CFG"), file);
  return execFileSync(options.lxconfig, ["-C", folder, "--show"], { encoding: "utf8" });
}

// ---- the key scripts --------------------------------------------------------------------
// X key names of the scripts as the browser names the keys.
const KEY_CODES = {
  Return: "Enter", Escape: "Escape", Up: "ArrowUp", Down: "ArrowDown", Left: "ArrowLeft",
  Right: "ArrowRight", Home: "Home", End: "End", Tab: "Tab", space: "Space",
  BackSpace: "Backspace", Delete: "Delete", Insert: "Insert",
};
for (let i = 1; i <= 12; ++i) KEY_CODES["F" + i] = "F" + i;
for (const letter of "abcdefghijklmnopqrstuvwxyz") KEY_CODES[letter] = "Key" + letter.toUpperCase();
const MODIFIER_CODES = { alt: "AltLeft", ctrl: "ControlLeft", shift: "ShiftLeft", rshift: "ShiftRight" };

// The keystrokes of a script, each a function that types it.
function keystrokes(script) {
  const strokes = [];
  for (const line of fs.readFileSync(script, "utf8").split("\n")) {
    if (line === "" || line.startsWith("#")) continue;
    const blank = line.indexOf(" ");
    const verb = line.slice(0, blank), argument = line.slice(blank + 1);
    if (verb === "key") {
      const parts = argument.split("+");
      const code = KEY_CODES[parts.pop()];
      const modifiers = parts.map((part) => MODIFIER_CODES[part]);
      assert.ok(code && !modifiers.includes(undefined), `${script}: cannot type '${line}'`);
      strokes.push({ name: argument, type: async (keyboard) => {
        for (const modifier of modifiers) await keyboard.down(modifier);
        await keyboard.press(code);
        for (const modifier of modifiers.reverse()) await keyboard.up(modifier);
      } });
    } else if (verb === "text") {
      // One press a character, named as the US layout types it.
      for (const character of argument) strokes.push({ name: character, type: (keyboard) => keyboard.press(character) });
    } else {
      assert.equal(verb, "point", `${script}: '${line}'`);
    }
  }
  return strokes;
}

// ---- the page's side ------------------------------------------------------------------------
const pageSize = fs.statSync(options.page).size;
const downloads = path.join(work, "downloads");
fs.mkdirSync(downloads);

async function shown(page) {
  return page.evaluate(() => ({ screen: lxconfig.screen(), attributes: lxconfig.attributes(), cursor: lxconfig.cursor() }));
}

// The program waits for a key, or has ended.
async function settled(page) {
  await page.waitForFunction(() => window.lxconfig && (lxconfig.waiting() || lxconfig.exitCode() !== null),
                             { timeout: WAIT_MS, polling: "raf" });
}

function same(actual, wanted, where) {
  for (let row = 0; row < 25; ++row) {
    assert.equal(actual.screen[row], wanted.screen[row], `${where}: row ${row} of the text`);
    assert.deepEqual(actual.attributes[row], wanted.attributes[row], `${where}: row ${row} of the attributes`);
  }
  assert.deepEqual(actual.cursor, wanted.cursor, `${where}: the cursor`);
}

// Types the script into the page and compares each screen with the emulated
// PC's; returns the return code the page reports.
async function walk(page, script, wanted) {
  const strokes = keystrokes(script);
  assert.equal(wanted.screens.length, strokes.length + 1, `${script}: a screen for each keystroke and the end`);
  let keyToScreen = 0;
  for (let i = 0; i < strokes.length; ++i) {
    await settled(page);
    same(await shown(page), wanted.screens[i], `${path.basename(script)}, before keystroke ${i + 1} (${strokes[i].name})`);
    await strokes[i].type(page.keyboard);
    if (i > 0) keyToScreen = Math.max(keyToScreen, (await page.evaluate(() => lxconfig.timings().keyToScreenMs)) || 0);
  }
  await page.waitForFunction(() => lxconfig.exitCode() !== null, { timeout: WAIT_MS });
  same(await shown(page), wanted.screens[strokes.length], `${path.basename(script)}, at the end`);
  return { exitCode: await page.evaluate(() => lxconfig.exitCode()), keyToScreen };
}

// An X server of this test's own (the display it finds free), for the keys
// only a real keyboard shows: those the browser keeps for itself.
async function ownXServer() {
  // It tries the displays in turn; what it says of those taken is told only
  // if it finds none.
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                       { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  let said = "";
  server.stderr.on("data", (data) => { said += data; });
  const display = await new Promise((resolve, reject) => {
    let told = "";
    server.stdio[3].on("data", (data) => { told += data; if (told.includes("\n")) resolve(":" + told.trim()); });
    server.on("exit", (code) => reject(new Error(`Xvfb ended with ${code}: ${said}`)));
  });
  return { display, stop: () => server.kill() };
}

// The Linux program itself in an 80 x 25 tmux window of a server of the
// test's own: at each step, once its screen shows `shown`, where its cursor
// stands and whether it shows; then the step's key.
async function linuxCursors(name, steps) {
  const folder = fs.mkdtempSync(path.join(work, name + "-"));
  const socket = path.join(work, name + ".socket");
  const tmux = (...args) => execFileSync("tmux", ["-S", socket, "-f", "/dev/null", ...args], { encoding: "utf8" });
  tmux("new-session", "-d", "-s", "lx", "-x", "80", "-y", "25", "-c", folder,
       `exec env -i PATH=/usr/bin:/bin TERM=screen LANG=C.UTF-8 ${path.resolve(options.lxconfig)}`);
  try {
    const cursors = [];
    for (const { shown, key } of steps) {
      for (let tries = 0; !tmux("capture-pane", "-p", "-t", "lx").includes(shown); ++tries) {
        assert.ok(tries < 400, `the Linux program never showed '${shown}'`);
        await new Promise((resolve) => setTimeout(resolve, 25));
      }
      const [column, row, visible] = tmux("display", "-p", "-t", "lx", "#{cursor_x} #{cursor_y} #{cursor_flag}").trim().split(" ").map(Number);
      cursors.push(visible === 1 ? { row, column, visible: true } : { visible: false });
      if (key) tmux("send-keys", "-t", "lx", key);
    }
    return cursors;
  } finally {
    tmux("kill-server");
  }
}

// Presses keys (KeyboardEvent.code names) one at a time, each once the
// program waits for it.
async function press(page, codes) {
  for (const code of codes) {
    await settled(page);
    await page.keyboard.press(code);
  }
  await settled(page);
}
const screenText = async (page) => (await page.evaluate(() => lxconfig.screen())).join("\n");
async function storedFile(page) {
  const text = await page.evaluate(() => localStorage.getItem("lxconfig/LEXIMOR.CFG"));
  return text === null ? null : Buffer.from(text, "base64");
}
async function setStored(page, bytes) {
  await page.evaluate((list) => {
    if (list === null) localStorage.removeItem("lxconfig/LEXIMOR.CFG");
    else localStorage.setItem("lxconfig/LEXIMOR.CFG", btoa(String.fromCharCode(...list)));
  }, bytes && Array.from(bytes));
}
// A new run of the program has begun and waits for its first key.
async function freshRun(page) {
  await page.waitForFunction(() => lxconfig.exitCode() === null && lxconfig.waiting(), { timeout: WAIT_MS });
}
// Main menu keys: from the highlight on "Choose colors", colour style C, then Save, then exit.
const COLOR_C_THEN_SAVE = ["Enter", "ArrowDown", "ArrowDown", "Enter", "Escape",
                           "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "Enter"];
// From the same place: the word processor page's second item, then Save, then exit.
const WORD_PROCESSOR_THEN_SAVE = ["ArrowDown", "Enter", "ArrowDown", "Enter", "Escape",
                                  "ArrowDown", "ArrowDown", "ArrowDown", "Enter"];

async function fileOfPage(page) {
  const bytes = await page.evaluate(() => { const file = lxconfig.file(); return file && Array.from(file); });
  return bytes && Buffer.from(bytes);
}

// The download the page offers, fetched as a user would.
async function download(page, client) {
  await client.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
  const done = new Promise((resolve, reject) => {
    client.on("Browser.downloadProgress", (event) => {
      if (event.state === "completed") resolve();
      if (event.state === "canceled") reject(new Error("the download was cancelled"));
    });
  });
  for (const old of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, old));
  await page.click("#download");
  await done;
  return fs.readFileSync(path.join(downloads, "LEXIMOR.CFG"));
}

async function main() {
  const profile = path.join(work, "profile");
  const browser = await puppeteer.launch({
    executablePath: "/usr/bin/chromium",
    headless: "new",
    userDataDir: profile,
    args: [
      ...(process.getuid() === 0 ? ["--no-sandbox"] : []),
      // No connection out: the page needs none, and the machine refuses them.
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--no-first-run", "--disable-quic",
    ],
  });
  const results = [];
  const test = async (name, body) => {
    try {
      await body();
      results.push(`ok    ${name}`);
      console.log(`ok    ${name}`);
    } catch (error) {
      results.push(`FAIL  ${name}\n${error.stack}`);
      console.log(`FAIL  ${name}`);
    }
  };
  try {
    const page = await browser.newPage();
    // The page's questions (a confirm, leaving with unsaved settings): each
    // recorded and answered as `dialogs.answer` says.
    const dialogs = { asked: [], answer: true, seen: null };
    page.on("dialog", async (dialog) => {
      dialogs.asked.push(dialog.type());
      await (dialogs.answer ? dialog.accept() : dialog.dismiss());
      if (dialogs.seen) dialogs.seen(dialog.type());
    });
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    // Everything the page asks for beyond itself and what it holds (its
    // WebAssembly comes from a data: address, the download from a blob:):
    // it must need nothing.
    const fetched = [];
    page.on("request", (request) => {
      const url = request.url();
      if (request.resourceType() !== "document" && !/^(data|blob):/.test(url)) fetched.push(url.slice(0, 200));
    });
    await page.setViewport({ width: 1024, height: 800 });
    const client = await page.createCDPSession();
    const url = pathToFileURL(path.resolve(options.page)).href;
    const scripts = path.join(top, "tests", "dos");

    await test("the page is one file of at most 440 KB", async () => {
      console.log(`page: ${pageSize} bytes`);
      assert.ok(pageSize <= PAGE_CEILING, `${pageSize} bytes`);
    });

    let saved = null;
    await test("a first run from no file to Save, then exit: every screen and the file", async () => {
      await page.goto(url);
      await settled(page);
      const firstScreen = await page.evaluate(() => lxconfig.timings().firstScreenMs);
      console.log(`first screen: ${firstScreen.toFixed(1)} ms after the page's load began`);
      assert.ok(firstScreen < FIRST_SCREEN_LIMIT_MS);
      const wanted = reference("save", path.join(scripts, "save_keys.txt"));
      const run = await walk(page, path.join(scripts, "save_keys.txt"), wanted);
      console.log(`slowest key to screen: ${run.keyToScreen.toFixed(2)} ms`);
      assert.ok(run.keyToScreen < KEY_TO_SCREEN_LIMIT_MS);
      assert.equal(run.exitCode, 0);
      saved = await fileOfPage(page);
      assert.deepEqual(saved, wanted.file, "the page's LEXIMOR.CFG");
      const fetched = await download(page, client);
      assert.deepEqual(fetched, wanted.file, "the downloaded LEXIMOR.CFG");
      assert.equal(show(fetched), show(wanted.file));
      if (options.screenshot) {
        // The main menu of the saved file, for the README.
        await page.click("#again");
        await page.waitForFunction(() => lxconfig.exitCode() === null && lxconfig.waiting(), { timeout: WAIT_MS });
        await page.screenshot({ path: options.screenshot });
      }
    });

    await test("a reload starts from the saved file: every page walked", async () => {
      assert.ok(saved, "the first run saved a file");
      await page.reload();
      const wanted = reference("change", path.join(scripts, "change_keys.txt"), { initial: saved });
      const run = await walk(page, path.join(scripts, "change_keys.txt"), wanted);
      assert.equal(run.exitCode, 0);
      assert.deepEqual(await fileOfPage(page), wanted.file);
      assert.deepEqual(await download(page, client), wanted.file);
    });

    await test("right Shift with F1 is stored as the right Shift", async () => {
      await page.evaluate(() => localStorage.clear());
      await page.goto(url);
      const script = path.join(top, "tests", "web", "right_shift_keys.txt");
      const wanted = reference("right_shift", script);
      const run = await walk(page, script, wanted);
      assert.equal(run.exitCode, 0);
      const file = await fileOfPage(page);
      assert.deepEqual(file, wanted.file);
      assert.match(show(file), /^primary\.word-definition = RShift-F1$/m);
      assert.match(show(file), /^primary\.phrase-capture = LShift-F2$/m);
    });

    await test("the editing keys and the modifier combinations: every screen and the file", async () => {
      await page.evaluate(() => localStorage.clear());
      await page.goto(url);
      const script = path.join(top, "tests", "web", "editing_keys.txt");
      const wanted = reference("editing", script);
      const run = await walk(page, script, wanted);
      assert.equal(run.exitCode, 0);
      assert.deepEqual(await fileOfPage(page), wanted.file);
    });

    await test("a refused key sounds tone 1, 200 Hz, and the program stands still for it", async () => {
      await page.evaluate(() => localStorage.clear());
      await page.goto(url);
      const script = path.join(top, "tests", "web", "refused_key_keys.txt");
      const run = await walk(page, script, reference("refused", script));
      assert.equal(run.exitCode, 0);
      assert.ok(await page.$eval("#download", (link) => link.hidden), "no download without a save");
      const tones = await page.evaluate(() => lxconfig.tones());
      console.log(`tones: ${JSON.stringify(tones)}`);
      assert.equal(tones.length, 1, JSON.stringify(tones));
      assert.equal(tones[0].hz, 200);
      // 300 ms are five ticks of the BIOS clock: a wait of n ticks lasts
      // between n - 1 and n tick periods.
      const tick = 65536 / 1193181 * 1000;
      assert.ok(tones[0].ms >= 4 * tick - 5 && tones[0].ms < 5 * tick + 200, `${tones[0].ms} ms`);
    });

    await test("a loaded file that is not 252 bytes or fails its checksum: the invalid-file dialog", async () => {
      assert.ok(saved);
      const broken = Buffer.from(saved);
      broken[100] ^= 0x01;
      for (const [name, bytes] of [["short", saved.subarray(0, 200)], ["checksum", broken]]) {
        if (name === "short") {
          // As a user loads it: through the file chooser.
          const chosen = path.join(work, "chosen", "LEXIMOR.CFG");
          fs.mkdirSync(path.dirname(chosen), { recursive: true });
          fs.writeFileSync(chosen, bytes);
          await (await page.$("#chooser")).uploadFile(chosen);
        } else {
          await page.evaluate((list) => lxconfig.load(new Uint8Array(list)), Array.from(bytes));
        }
        await page.waitForFunction(() => lxconfig.exitCode() === null, { timeout: WAIT_MS });
        // Escape declines a new file: the program ends, the file stays as it was.
        const wanted = reference("invalid_" + name, path.join(top, "tests", "web", "decline_keys.txt"), { initial: bytes });
        assert.match(wanted.screens[0].screen.join("\n"), /invalid/i, "the emulated PC shows the dialog");
        const run = await walk(page, path.join(top, "tests", "web", "decline_keys.txt"), wanted);
        assert.equal(run.exitCode, 0);
        assert.deepEqual(await fileOfPage(page), Buffer.from(bytes), `${name}: the file is left as it was`);
      }
    });

    await test("Clear the stored file: the next run starts as on a PC without one", async () => {
      await page.click("#clear");
      await page.waitForFunction(() => lxconfig.exitCode() === null && lxconfig.waiting(), { timeout: WAIT_MS });
      same(await shown(page), reference("cleared", path.join(scripts, "save_keys.txt")).screens[0], "after the clear");
      assert.equal(await page.evaluate(() => localStorage.length), 0);
      assert.equal(await fileOfPage(page), null);
    });

    await test("the cursor is the Linux program's at every step of the first-run dialog", async () => {
      // The dialog, the main menu it leads to, a page, and the menu again.
      const steps = [{ shown: "Running LXCONFIG for first time.", key: "Enter", code: "Enter" },
                     { shown: "Configuration options", key: "Enter", code: "Enter" },
                     { shown: "Select a color style", key: "Escape", code: "Escape" },
                     { shown: "Configuration options" }];
      const linux = await linuxCursors("cursor", steps);
      await setStored(page, null);
      await page.goto(url);
      for (const [i, step] of steps.entries()) {
        await settled(page);
        assert.ok((await screenText(page)).includes(step.shown), `the page shows '${step.shown}'`);
        // A hidden cursor's place is not shown, on either.
        const cursor = await page.evaluate(() => lxconfig.cursor());
        assert.deepEqual(cursor.visible ? cursor : { visible: false }, linux[i], `step ${i + 1}: ${step.shown}`);
        if (step.code) await page.keyboard.press(step.code);
      }
      console.log(`the first-run dialog's cursor, page and Linux program: ${JSON.stringify(linux[0])}`);
    });

    await test("Clear after one save and after two: the first-run dialog, and nothing of the saves read", async () => {
      const firstRun = reference("clear_first", path.join(scripts, "save_keys.txt"));
      await setStored(page, null);
      await page.goto(url);
      for (const saves of [1, 2]) {
        await page.reload();
        await walk(page, path.join(scripts, "save_keys.txt"), firstRun);
        if (saves === 2) {
          await page.click("#again");
          const wanted = reference("clear_second", path.join(scripts, "change_keys.txt"), { initial: firstRun.file });
          await walk(page, path.join(scripts, "change_keys.txt"), wanted);
          assert.deepEqual(await storedFile(page), wanted.file, "the second save is stored");
        }
        await page.click("#clear");
        await freshRun(page);
        same(await shown(page), firstRun.screens[0], `after ${saves} saves and Clear`);
        assert.equal(await fileOfPage(page), null, `after ${saves} saves and Clear: no file in the folder`);
        assert.equal(await storedFile(page), null);
        await page.reload();
        await settled(page);
        same(await shown(page), firstRun.screens[0], `after ${saves} saves, Clear and a reload`);
      }
    });

    await test("two pages of one profile save different changes: the second is asked, nothing is lost", async () => {
      await setStored(page, saved);
      const other = await browser.newPage();
      try {
        await other.goto(url);
        await page.goto(url);
        await settled(other);
        await settled(page);
        await press(page, COLOR_C_THEN_SAVE);
        assert.equal(await page.evaluate(() => lxconfig.exitCode()), 0);
        const first = await storedFile(page);
        assert.match(show(first), /^color-style = C:/m, "the first page's save is stored");
        await press(other, WORD_PROCESSOR_THEN_SAVE);
        assert.match(await screenText(other), /LEXIMOR\.CFG was changed by\s.*\n.*another program since it was read/,
                     "the second page shows the program's own question");
        assert.match(await other.$eval("#message", (node) => node.textContent), /changed elsewhere/);
        // Esc: back to the main menu, the first save stays.
        await press(other, ["Escape"]);
        assert.doesNotMatch(await screenText(other), /was changed by/);
        assert.deepEqual(await storedFile(page), first, "Esc keeps the first page's save");
        assert.equal(await other.evaluate(() => lxconfig.unsaved()), true);
        // Asked again at the next save; Enter saves over it, as the user said.
        await press(other, ["Enter"]);
        assert.match(await screenText(other), /was changed by/);
        await press(other, ["Enter"]);
        assert.equal(await other.evaluate(() => lxconfig.exitCode()), 0);
        const second = await storedFile(page);
        assert.deepEqual(second, await fileOfPage(other));
        assert.match(show(second), /^color-style = B:/m, "the second page's own settings, as it read them");
        assert.doesNotMatch(show(second), /^word-processor = Other$/m);
      } finally {
        await other.close();
      }
    });

    await test("a bad file loaded, then Esc and a reload: the stored file as before", async () => {
      await setStored(page, saved);
      await page.goto(url);
      const random = Buffer.alloc(252);
      for (let i = 0; i < random.length; ++i) random[i] = (i * 73 + 41) & 0xff;
      const checksum = Buffer.from(saved);
      checksum[100] ^= 0x01;
      const cases = [["empty", Buffer.alloc(0), "chooser"], ["251 bytes", saved.subarray(0, 251), "drop"],
                     ["random bytes", random, "drop on the bar"], ["a bad checksum", checksum, "hook"]];
      const mainMenu = reference("good", path.join(scripts, "change_keys.txt"), { initial: saved }).screens[0];
      for (const [name, bytes, how] of cases) {
        await settled(page);
        if (how === "chooser") {
          const chosen = path.join(work, "bad", "LEXIMOR.CFG");
          fs.mkdirSync(path.dirname(chosen), { recursive: true });
          fs.writeFileSync(chosen, bytes);
          await (await page.$("#chooser")).uploadFile(chosen);
        } else if (how.startsWith("drop")) {
          const taken = await page.evaluate((list, where) => {
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(list)], "LEXIMOR.CFG"));
            const event = new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true });
            return !document.querySelector(where).dispatchEvent(event);
          }, Array.from(bytes), how === "drop" ? "#screen" : "#bar");
          assert.ok(taken, `${name}: the page takes the drop, the browser does not open the file`);
        } else {
          await page.evaluate((list) => lxconfig.load(new Uint8Array(list)), Array.from(bytes));
        }
        await page.waitForFunction(() => lxconfig.screen().join("\n").includes("invalid"), { timeout: WAIT_MS });
        assert.deepEqual(await fileOfPage(page), bytes, `${name}: the loaded file stands in the folder`);
        assert.deepEqual(await storedFile(page), saved, `${name}: nothing stored before the program writes`);
        await press(page, ["Escape"]);
        assert.deepEqual(await storedFile(page), saved, `${name}: Esc stores nothing`);
        await page.reload();
        await settled(page);
        same(await shown(page), mainMenu, `${name}: after a reload the stored file's main menu`);
      }
      // Enter at the invalid-file dialog has the program make its empty file: that is stored.
      await page.evaluate(() => lxconfig.load(new Uint8Array(3)));
      await page.waitForFunction(() => lxconfig.screen().join("\n").includes("invalid"), { timeout: WAIT_MS });
      await press(page, ["Enter"]);
      assert.deepEqual(await storedFile(page), Buffer.alloc(0), "the program's new empty file is stored");
      await setStored(page, saved);
    });

    await test("a 10 MB file is refused with its size, and everything stays as it was", async () => {
      await setStored(page, saved);
      await page.goto(url);
      await press(page, ["Enter"]);  // the colour page
      const before = await shown(page);
      const large = path.join(work, "large", "LEXIMOR.CFG");
      fs.mkdirSync(path.dirname(large), { recursive: true });
      fs.writeFileSync(large, Buffer.alloc(10 * 1024 * 1024, 0x41));
      await (await page.$("#chooser")).uploadFile(large);
      await page.waitForFunction(() => document.getElementById("message").textContent !== "", { timeout: WAIT_MS });
      const said = await page.$eval("#message", (node) => node.textContent);
      assert.match(said, /10,485,760 bytes/);
      await settled(page);
      same(await shown(page), before, "the run goes on where it was");
      assert.deepEqual(await storedFile(page), saved);
      assert.deepEqual(await fileOfPage(page), saved);
    });

    await test("unsaved changes: Monochrome, Load, Clear and closing the page ask first", async () => {
      await setStored(page, saved);
      await page.goto(url);
      dialogs.asked = [];
      dialogs.answer = false;
      const asked = dialogs.asked;
      try {
        // Nothing changed yet: Clear asks nothing (the stored file is put back after).
        await settled(page);
        assert.equal(await page.evaluate(() => lxconfig.unsaved()), false);
        // Colour style C chosen, not saved.
        await press(page, ["Enter", "ArrowDown", "ArrowDown", "Enter", "Escape"]);
        assert.equal(await page.evaluate(() => lxconfig.unsaved()), true);
        const before = await shown(page);
        await page.click("#mono");
        assert.equal(await page.$eval("#mono", (box) => box.checked), false, "Monochrome declined");
        await page.click("#clear");
        await page.evaluate(() => lxconfig.load(new Uint8Array(252)));
        assert.deepEqual(asked, ["confirm", "confirm", "confirm"]);
        await settled(page);
        same(await shown(page), before, "declined: the run goes on");
        assert.deepEqual(await storedFile(page), saved, "declined: the stored file stays");
        // Closing the page asks through the browser's own question.
        const left = new Promise((resolve) => { dialogs.seen = resolve; });
        await page.close({ runBeforeUnload: true });
        assert.equal(await left, "beforeunload");
        assert.deepEqual(asked, ["confirm", "confirm", "confirm", "beforeunload"]);
        assert.equal(page.isClosed(), false, "the page stays open when the user says so");
        dialogs.answer = true;
        await page.click("#clear");
        await freshRun(page);
        assert.deepEqual(asked.length, 5);
        assert.equal(await storedFile(page), null, "Clear, once agreed");
      } finally {
        dialogs.answer = true;
        dialogs.seen = null;
        await setStored(page, saved);
      }
    });

    await test("a screen reader gets the screen's text, what changes under the bar, and named controls", async () => {
      await setStored(page, saved);
      await page.goto(url);
      await settled(page);
      const tree = await page.accessibility.snapshot();
      const nodes = [];
      (function walkTree(node) { nodes.push(node); (node.children || []).forEach(walkTree); })(tree);
      const texts = nodes.map((node) => node.name || "").join("\n");
      assert.match(texts, /Configuration options/, "the main menu's heading is in the tree");
      assert.match(texts, /Choose colors/);
      assert.doesNotMatch(texts, /[\u2500-\u259F]/, "lines and shades are not read out");
      for (const node of nodes.filter((node) => ["button", "checkbox", "link", "application", "textbox"].includes(node.role))) {
        assert.ok(node.name && node.name.trim(), `a ${node.role} without a name`);
      }
      const screen = nodes.find((node) => node.role === "application");
      assert.equal(screen.name, "LXCONFIG screen");
      assert.match(screen.description, /Ctrl-Shift-Up leaves the screen/, "the way out is told with the screen");
      const spoken = () => page.$eval("#spoken", (node) => node.textContent);
      await press(page, ["ArrowDown"]);
      assert.equal(await spoken(), "Word Processor", "the line under the bar");
      // A page opened: its lines, the field still empty.
      await press(page, ["ArrowDown", "ArrowDown", "ArrowDown", "Enter"]);
      assert.match(await spoken(), /Enter Dictionary Directory/);
      await press(page, ["End", "X"]);
      assert.match(await spoken(), /X$/, "the field being edited, as typed");
      assert.equal(await page.$eval("#spoken", (node) => node.getAttribute("aria-live")), "polite");
    });

    await test("Tab is the program's; Ctrl-Shift-Up leaves the screen and Tab comes back, as the page says", async () => {
      await setStored(page, saved);
      await page.goto(url);
      await settled(page);
      const focused = () => page.evaluate(() => document.activeElement.id);
      assert.equal(await focused(), "screen");
      for (const ended of [false, true]) {
        await page.keyboard.press("Tab");
        await settled(page);
        assert.equal(await focused(), "screen", "Tab stays a key of the program");
        await page.keyboard.down("ControlLeft");
        await page.keyboard.down("ShiftLeft");
        await page.keyboard.press("ArrowUp");
        await page.keyboard.up("ShiftLeft");
        await page.keyboard.up("ControlLeft");
        assert.equal(await focused(), "load", "out to the first control");
        const reached = [];
        for (let i = 0; i < 12 && (await focused()) !== "screen"; ++i) {
          reached.push(await focused());
          await page.keyboard.press("Tab");
        }
        assert.equal(await focused(), "screen", `Tab came back through ${reached.join(", ")}`);
        if (ended) assert.ok(reached.includes("again"), "Run again is reached by Tab");
        if (!ended) {
          // Keys reach the program again, and no modifier stayed held.
          await press(page, ["ArrowDown"]);
          assert.equal(await page.$eval("#spoken", (node) => node.textContent), "Word Processor");
          await press(page, ["Escape"]);
          assert.equal(await page.evaluate(() => lxconfig.exitCode()), 0);
        }
      }
    });

    await test("a cancelled file chooser gives the keys back to the screen", async () => {
      await setStored(page, saved);
      await page.goto(url);
      await settled(page);
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click("#load")]);
      await chooser.cancel();
      await page.waitForFunction(() => document.activeElement.id === "screen", { timeout: WAIT_MS });
      await press(page, ["ArrowDown"]);
      assert.equal(await page.$eval("#spoken", (node) => node.textContent), "Word Processor");
    });

    await test("the keys the browser keeps are named, and full screen is offered for them", async () => {
      const kept = await page.$eval("#kept", (node) => node.textContent.replace(/\s+/g, " "));
      for (const key of ["Ctrl-W", "Ctrl-T", "Ctrl-N", "Ctrl-Tab", "Ctrl-PgUp", "Ctrl-PgDn", "Alt-F4", "F11"]) {
        assert.ok(kept.includes(key), `${key} named`);
      }
      assert.match(kept, /Full screen/);
      assert.equal(await page.$eval("#fullscreen", (node) => node.hidden), false);
    });

    await test("the screen is 4:3 to within a pixel a cell, in whole pixels a cell", async () => {
      for (const [width, height] of [[1920, 1080], [1024, 800], [800, 1200]]) {
        await page.setViewport({ width, height });
        // The resize is observed before the next frame is painted.
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        const size = await page.$eval("#screen", (node) => ({ width: node.width, height: node.height, shown: node.getBoundingClientRect().width }));
        console.log(`screen at ${width} x ${height}: ${size.width} x ${size.height}`);
        assert.equal(size.width % 80, 0);
        assert.equal(size.height % 25, 0);
        const cellWidth = size.width / 80, cellHeight = size.height / 25;
        assert.ok(Math.abs(cellWidth - cellHeight * 5 / 12) <= 0.5, `${size.width} x ${size.height}`);
        assert.ok(size.shown <= width, "it fits the window's width");
      }
      await page.setViewport({ width: 1024, height: 800 });
    });

    await test("a phone: the touch keys run a whole session, the screen as wide as the phone", async () => {
      const phone = await browser.newPage();
      try {
        await phone.emulate(puppeteer.KnownDevices["iPhone 13"]);
        await setStored(phone, null).catch(() => {});
        await phone.goto(url);
        await phone.evaluate(() => localStorage.clear());
        await phone.reload();
        await settled(phone);
        assert.equal(await phone.$eval("#touch", (node) => node.hidden), false, "the touch keys show");
        const shown = await phone.$eval("#screen", (node) => node.getBoundingClientRect().width);
        console.log(`phone screen: ${shown.toFixed(0)} of 390 pixels wide`);
        assert.ok(shown >= 0.9 * 390 && shown <= 390, `${shown} pixels`);
        const tap = async (label) => {
          await settled(phone);
          const button = await phone.$(`#touch button[aria-label="${label}"]`);
          assert.ok(button, `a touch key ${label}`);
          await button.tap();
        };
        const typeText = async (text) => {
          await settled(phone);
          await phone.type("#typing", text);
        };
        // The keys of save_keys.txt, by touch.
        for (const label of ["Enter", "Enter", "Down", "Enter", "Escape", "Enter", "Down", "Down", "Enter", "Escape", "Enter", "Alt"]) await tap(label);
        await typeText("x");
        for (const label of ["Escape", "Enter", "Down", "Left Shift", "F3", "Ctrl", "F1", "Escape", "Enter"]) await tap(label);
        for (const character of "C:\\WORDS") await typeText(character);
        // The device keyboard's own Enter ends the line, as the touch key would.
        await settled(phone);
        await phone.keyboard.press("Enter");
        await tap("Enter");
        await phone.waitForFunction(() => lxconfig.exitCode() !== null, { timeout: WAIT_MS });
        const wanted = reference("touch", path.join(scripts, "save_keys.txt"));
        assert.deepEqual(await fileOfPage(phone), wanted.file, "the file of the same keys typed");
      } finally {
        await phone.close();
      }
    });

    await test("a folder opened in place (the origin-private one): read, saved there, the changed-file question, remembered", async () => {
      const server = http.createServer((request, response) => {
        response.writeHead(200, { "Content-Type": "text/html" });
        response.end(fs.readFileSync(options.page));
      });
      await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
      const served = `http://127.0.0.1:${server.address().port}/lxconfig.html`;
      const folder = await browser.newPage();
      folder.on("dialog", (dialog) => dialog.accept());
      const other = await browser.newPage();
      // The folder's files, as the origin-private file system holds them.
      const files = (where) => where.evaluate(async () => {
        const found = {};
        for await (const [name, entry] of (await navigator.storage.getDirectory()).entries()) {
          found[name] = Array.from(new Uint8Array(await (await entry.getFile()).arrayBuffer()));
        }
        return found;
      });
      const put = (where, name, bytes) => where.evaluate(async (name, list) => {
        const root = await navigator.storage.getDirectory();
        const writable = await (await root.getFileHandle(name, { create: true })).createWritable();
        await writable.write(new Uint8Array(list));
        await writable.close();
      }, name, Array.from(bytes));
      const mainMenuOf = (page) => page.waitForFunction(
        () => lxconfig.waiting() && lxconfig.screen().join("\n").includes("Configuration options") &&
              document.getElementById("where").textContent.includes("folder"), { timeout: WAIT_MS });
      try {
        await other.goto(served);
        await folder.goto(served);
        // In front: a page behind another has no animation frames to wait on.
        await folder.bringToFront();
        await folder.evaluate(async () => {
          localStorage.clear();
          const root = await navigator.storage.getDirectory();
          for await (const name of root.keys()) await root.removeEntry(name);
        });
        // A DOS folder's name is found whatever the case of its letters.
        await put(folder, "leximor.cfg", saved);
        await folder.evaluate(async () => lxconfig.openFolder(await navigator.storage.getDirectory()));
        await mainMenuOf(folder);
        const wanted = reference("folder", path.join(scripts, "change_keys.txt"), { initial: saved });
        same(await shown(folder), wanted.screens[0], "the folder's file read");
        const run = await walk(folder, path.join(scripts, "change_keys.txt"), wanted);
        assert.equal(run.exitCode, 0);
        let held = await files(folder);
        assert.deepEqual(Object.keys(held), ["leximor.cfg"], "saved in place, nothing beside it");
        assert.deepEqual(Buffer.from(held["leximor.cfg"]), wanted.file, "the bytes the Linux program writes");
        assert.equal(await storedFile(folder), null, "the browser's storage is not touched");

        // A folder that refuses the write (another page's worker holds the
        // file open for itself): the new settings are kept beside the file.
        await other.evaluate(() => new Promise((resolve) => {
          const code = `onmessage = async () => {
            const root = await navigator.storage.getDirectory();
            self.held = await (await root.getFileHandle("leximor.cfg")).createSyncAccessHandle();
            postMessage("held");
          };`;
          window.holder = new Worker(URL.createObjectURL(new Blob([code])));
          holder.onmessage = resolve;
          holder.postMessage(0);
        }));
        await folder.click("#again");
        await mainMenuOf(folder);
        await press(folder, COLOR_C_THEN_SAVE);
        await folder.waitForFunction(() => document.getElementById("message").textContent.includes("LEXIMOR.NEW"), { timeout: WAIT_MS });
        held = await files(folder);
        assert.deepEqual(Buffer.from(held["leximor.cfg"]), wanted.file, "the refused write left the file as it was");
        assert.match(show(Buffer.from(held["LEXIMOR.NEW"])), /^color-style = C:/m, "the new settings beside it");
        await other.evaluate(() => holder.terminate());
        await folder.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry("LEXIMOR.NEW"));

        // Another page writes the folder's file while this run has it read.
        await folder.click("#again");
        await mainMenuOf(folder);
        await put(other, "leximor.cfg", saved);
        await press(folder, COLOR_C_THEN_SAVE);
        assert.match(await screenText(folder), /was changed by/, "the program's own question");
        await press(folder, ["Escape"]);
        held = await files(folder);
        assert.deepEqual(Buffer.from(held["leximor.cfg"]), saved, "Esc leaves the other page's file");

        // Remembered after a reload: the same folder, its file read at once.
        await folder.reload();
        await mainMenuOf(folder);
        same(await shown(folder), wanted.screens[0], "after a reload, the folder's file");
        assert.match(await folder.$eval("#clear", (node) => node.textContent), /Close the folder/);
        await folder.click("#clear");
        await folder.waitForFunction(() => lxconfig.waiting() && lxconfig.screen().join("\n").includes("first time"),
                                     { timeout: WAIT_MS });
      } finally {
        await folder.close();
        await other.close();
        server.close();
      }
    });

    await test("where the browser cannot open a folder, the page says so and keeps load and download", async () => {
      const plainPage = await browser.newPage();
      try {
        await plainPage.evaluateOnNewDocument(() => { delete window.showDirectoryPicker; });
        await plainPage.goto(url);
        await settled(plainPage);
        assert.equal(await plainPage.$eval("#folder", (node) => node.hidden), true);
        assert.match(await plainPage.$eval("#where", (node) => node.textContent), /cannot open a folder/);
        assert.equal(await plainPage.$eval("#load", (node) => node.hidden), false);
      } finally {
        await plainPage.close();
      }
    });

    await test("real X keys: the browser keeps Ctrl-PgUp and Ctrl-PgDn outside full screen; with its keyboard lock Ctrl-W and Ctrl-PgDn reach the program", async () => {
      const x = await ownXServer();
      const env = { ...process.env, DISPLAY: x.display };
      const headful = await puppeteer.launch({
        executablePath: "/usr/bin/chromium", headless: false, env, defaultViewport: null,
        userDataDir: path.join(work, "headful-profile"),
        args: [...(process.getuid() === 0 ? ["--no-sandbox"] : []), "--window-position=0,0", "--window-size=1200,900",
               "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
      });
      try {
        const [page] = await headful.pages();
        await page.goto(url);
        await setStored(page, saved);
        await page.reload();
        const xKey = (name) => execFileSync("xdotool", ["key", "--clearmodifiers", name], { env });
        // The keys that reach the page, in order.
        await page.evaluate(() => {
          window.reached = [];
          window.addEventListener("keydown", (event) => reached.push((event.ctrlKey ? "Ctrl-" : "") + event.code), true);
        });
        execFileSync("xdotool", ["mousemove", "600", "500"], { env });
        await page.click("#screen");
        // The alternate hot keys: each field takes a combination, then the next field has the bar.
        await press(page, ["ArrowDown", "ArrowDown", "ArrowDown", "Enter"]);
        await page.evaluate(() => { window.reached = []; });
        const fieldBecomes = (field, name) => page.waitForFunction(
          (field, name) => lxconfig.screen().some((line) => line.includes(`${field}:`) && line.includes(` ${name} `)),
          { timeout: WAIT_MS }, field, name);
        // (Ctrl-W would close the page here.)
        xKey("ctrl+Next");
        xKey("ctrl+Prior");
        xKey("ctrl+b");
        await fieldBecomes("Word Definition", "Ctrl-B");
        assert.deepEqual((await page.evaluate(() => reached)).filter((name) => name !== "Ctrl-ControlLeft"), ["Ctrl-KeyB"],
                         "outside full screen only Ctrl-B reached the page");
        assert.equal(await page.$eval("#kept", (node) => node.hidden), false, "the page names the kept keys meanwhile");
        await page.click("#fullscreen");
        // Full screen, the notice of the kept keys gone, the keyboard back on the screen.
        await page.waitForFunction(() => document.fullscreenElement !== null && document.getElementById("kept").hidden &&
                                          document.activeElement.id === "screen", { timeout: WAIT_MS });
        xKey("ctrl+w");
        await fieldBecomes("Phrase Capture", "Ctrl-W");
        xKey("ctrl+Next");
        await fieldBecomes("Options menu", "Ctrl-PgDn");
      } finally {
        await headful.close();
        x.stop();
      }
    });

    await test("?L in the address: the monochrome attributes, as /L on the command line", async () => {
      await page.evaluate((list) => localStorage.setItem("lxconfig/LEXIMOR.CFG", btoa(String.fromCharCode(...list))), Array.from(saved));
      await page.goto(url + "?L");
      const wanted = reference("mono", path.join(scripts, "change_keys.txt"), { initial: saved, tail: " /L" });
      const run = await walk(page, path.join(scripts, "change_keys.txt"), wanted);
      assert.equal(run.exitCode, 0);
      assert.deepEqual(await fileOfPage(page), wanted.file);
    });

    await test("served by a static web server, the same page starts the same", async () => {
      const server = http.createServer((request, response) => {
        response.writeHead(200, { "Content-Type": "text/html" });
        response.end(fs.readFileSync(options.page));
      });
      await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
      try {
        await page.evaluate(() => localStorage.clear());
        await page.goto(`http://127.0.0.1:${server.address().port}/lxconfig.html`);
        await settled(page);
        same(await shown(page), reference("served", path.join(scripts, "save_keys.txt")).screens[0], "the first screen");
      } finally {
        server.close();
      }
    });

    await test("the page fetched nothing and raised no script error", async () => {
      assert.deepEqual(fetched, []);
      assert.deepEqual(errors, []);
    });
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  // Each test was told as it ended; the failures again, with their stacks.
  console.log(results.filter((line) => line.startsWith("FAIL")).join("\n"));
  const failed = results.filter((line) => line.startsWith("FAIL")).length;
  console.log(failed === 0 ? `page_test: all ${results.length} passed` : `page_test: ${failed} of ${results.length} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(1);
});
