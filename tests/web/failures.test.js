// The page is never silent, and works offline: every failure to start shows its alert (opened
// as a file, scripts off, its module or worker not served, no SIMD), a loading sign until it is
// ready; once visited it paints and saves with its server stopped, a new build's service
// worker replaces the old cache, and the browser finds it installable.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, describe, test } = require("node:test");
const {
    bitmapPixels, canvasPixels, downloadOf, firstDifference, launchBrowser, renderNative,
    rendererArguments, scratchFolder, serve, siteFolder, text, until,
} = require("./harness.js");

let scratch;
let server;
let browser;

before(async () => {
    scratch = scratchFolder();
    fs.cpSync(siteFolder(), path.join(scratch.folder, "site"), { recursive: true });
    server = await serve(path.join(scratch.folder, "site"));
    browser = await launchBrowser({ serviceWorkers: "block" });
});

after(async () => {
    await browser?.close();
    await server?.close();
    scratch?.remove();
});

const started = () => document.body.dataset.state !== "loading";

// Every control of the page, and whether it is disabled.
function controlsDisabled(page) {
    return page.$$eval("main button, main input, #notes button",
        (controls) => controls.filter((control) => !control.disabled).map((control) => control.id));
}

// The page's alert: its text, once it is visible.
async function alertOf(page) {
    await page.waitForFunction(() => {
        const box = [...document.querySelectorAll("[role=alert]")].find((element) =>
            element.checkVisibility());
        return box && box.textContent.trim();
    });
    return page.$$eval("[role=alert]", (boxes) => boxes.filter((box) => box.checkVisibility())
        .map((box) => box.textContent.trim()).join("\n"));
}

describe("every failure shows its alert", () => {
    // [what fails, how, what the alert says]
    const failures = [
        ["the module is not found", async (page) => page.route("**/page.js",
            (route) => route.fulfill({ status: 404, body: "" })), /page.js.*404/],
        ["a module it imports is not found", async (page) => page.route("**/painter.js",
            (route) => route.fulfill({ status: 404, body: "" })), /page.js не загрузился: один из модулей/],
        ["the worker is not found", async (page) => page.route("**/worker.js",
            (route) => route.fulfill({ status: 404, body: "" })), /рисовальщики: worker.js: сервер ответил 404/],
        ["the worker is blocked", async (page) => page.route("**/worker.js",
            (route) => route.abort("blockedbyclient")), /рисовальщики: worker.js: .+/],
        ["the core's module is not found", async (page) => page.route("**/dappleorb.wasm",
            (route) => route.fulfill({ status: 404, body: "" })), /dappleorb.wasm: сервер ответил 404/],
        ["no WebAssembly SIMD", async (page) => page.addInitScript(() => {
            WebAssembly.validate = () => false;
        }), /SIMD/],
    ];
    for (const [what, fail, message] of failures) {
        test(what, async () => {
            const page = await browser.context.newPage();
            await fail(page);
            await page.goto(`${server.origin}/index.html?seed=1`);
            assert.match(await alertOf(page), message);
            assert.equal(await page.evaluate(() => document.body.dataset.state), "failed");
            assert.equal(await page.isVisible("#loading"), false);
            assert.deepEqual(await controlsDisabled(page), []);
            await page.close();
        });
    }

    test("a Draw that fails says why and keeps the last picture", async () => {
        const page = await browser.context.newPage();
        // The next Draw's bands ask the workers for rows below the picture, which they refuse.
        await page.addInitScript(() => {
            const post = Worker.prototype.postMessage;
            Worker.prototype.postMessage = function (message, transfer) {
                if (window.breakBands && message?.type === "rows") {
                    message.bottom = message.job.regionHeight + 1;
                }
                post.call(this, message, transfer);
            };
        });
        await page.goto(`${server.origin}/index.html?width=64&height=48&step=1&seeds=9&seed=3`);
        await page.waitForFunction(() => document.body.dataset.state === "painted");
        const before = await canvasPixels(page);
        await page.evaluate(() => { window.breakBands = true; });
        await page.fill("#width", "80");
        await page.press("#width", "Tab");
        await page.click("#draw");
        assert.match(await alertOf(page), /Рисунок не удалось нарисовать: .+/);
        assert.equal(await page.evaluate(() => document.body.dataset.state), "failed");
        assert.equal(firstDifference(await canvasPixels(page), before), null);
        assert.equal(new URL(page.url()).searchParams.get("width"), "64");
        // The next good Draw takes the alert away.
        await page.evaluate(() => { window.breakBands = false; });
        await page.click("#draw");
        await page.waitForFunction(() => document.body.dataset.state === "painted");
        assert.equal(await page.isVisible("#alert"), false);
        assert.equal(new URL(page.url()).searchParams.get("width"), "80");
        await page.close();
    });

    test("opened as a file, it says that it must be served, and how", async () => {
        const page = await browser.context.newPage();
        await page.goto(`file://${path.join(scratch.folder, "site", "index.html")}`);
        assert.match(await alertOf(page), /веб-сервера.*python3 -m http.server/);
        assert.deepEqual(await controlsDisabled(page), []);
        await page.close();
    });

    test("with scripts off, it says that it needs them", async () => {
        const off = await launchBrowser({ javaScriptEnabled: false, serviceWorkers: "block" });
        try {
            const page = await off.context.newPage();
            await page.goto(`${server.origin}/index.html`);
            assert.match(await alertOf(page), /Включите JavaScript/);
            assert.equal(await page.isVisible("#loading"), false);
            assert.deepEqual(await controlsDisabled(page), []);
        } finally {
            await off.close();
        }
    });

    test("a loading sign, and controls visibly off, until the page is ready", async () => {
        const page = await browser.context.newPage();
        let serveCore;
        const held = new Promise((resolve) => { serveCore = resolve; });
        await page.route("**/dappleorb.wasm", async (route) => {
            await held;
            await route.continue();
        });
        await page.goto(`${server.origin}/index.html`, { waitUntil: "domcontentloaded" });
        assert.equal(await page.isVisible("#loading"), true);
        assert.equal(await text(page, "#loading"), "Загрузка…");
        assert.deepEqual(await controlsDisabled(page), []);
        await page.click("#draw", { force: true });
        assert.equal(await page.evaluate(() => document.body.dataset.state), "loading");
        serveCore();
        await page.waitForFunction(started);
        assert.equal(await page.evaluate(() => document.body.dataset.state), "ready");
        assert.equal(await page.isVisible("#loading"), false);
        assert.equal((await controlsDisabled(page)).length, 17);
        assert.equal(await page.isVisible("#alert"), false);
        await page.close();
    });
});

// A browser whose service workers run, with a server of its own over a copy of the site.
async function workingOffline(body) {
    const own = scratchFolder();
    fs.cpSync(siteFolder(), own.folder, { recursive: true });
    const site = await serve(own.folder);
    const workers = await launchBrowser({ serviceWorkers: "allow" });
    try {
        await body({ folder: own.folder, site, context: workers.context });
    } finally {
        await workers.close();
        await site.close();
        own.remove();
    }
}

// A page of the site, once a service worker controls it; returns its cache names.
async function controlled(page) {
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    return page.evaluate(() => caches.keys());
}

describe("offline and installable", () => {
    test("once visited, the page paints and saves with its server stopped", async () => {
        await workingOffline(async ({ site, context }) => {
            const query = "?width=300&height=200&step=2&seeds=12&rgb=2,5,1&seed=2026";
            const page = await context.newPage();
            await page.goto(`${site.origin}/index.html${query}`);
            await page.waitForFunction(() => document.body.dataset.state === "painted");
            assert.equal((await controlled(page)).length, 1);
            await site.close();
            await page.reload();
            await page.waitForFunction(() => document.body.dataset.state === "painted");
            const expected = renderNative(rendererArguments(query));
            assert.equal(firstDifference(await canvasPixels(page), bitmapPixels(expected)), null);
            assert.ok((await downloadOf(page, "#save")).file.equals(expected), "Save's bytes");
            // Another picture, at the folder's own address, with nothing reached but the cache.
            const other = await context.newPage();
            await other.goto(`${site.origin}/?width=64&height=48&seed=9`);
            await other.waitForFunction(() => document.body.dataset.state === "painted");
            assert.equal(await other.isVisible("#alert"), false);
        });
    });

    test("a new build's worker replaces the old cache, never mixing the two", async () => {
        await workingOffline(async ({ folder, site, context }) => {
            let page = await context.newPage();
            await page.goto(`${site.origin}/index.html`);
            const [first] = await controlled(page);
            assert.match(first, /^dappleorb-[0-9a-f]{16}$/);
            // The next build: a page of its own, and the worker that names it.
            const worker = path.join(folder, "service-worker.js");
            const build = fs.readFileSync(worker, "utf8").match(/const build = "([0-9a-f]+)"/)[1];
            const index = path.join(folder, "index.html");
            fs.writeFileSync(index, fs.readFileSync(index, "utf8").replace("<title>Dappleorb",
                "<title>Dappleorb, the next build"));
            const next = build.split("").reverse().join("");
            fs.writeFileSync(worker, fs.readFileSync(worker, "utf8").replace(build, next));
            // The page open meanwhile keeps the old build whole, as does a page opened beside it.
            const beside = await context.newPage();
            await beside.goto(`${site.origin}/index.html`);
            await until(beside, async () =>
                Boolean((await navigator.serviceWorker.getRegistration())?.waiting));
            assert.equal(await beside.title(), "Dappleorb");
            assert.deepEqual((await beside.evaluate(() => caches.keys())).sort(),
                [first, `dappleorb-${next}`].sort());
            await beside.close();
            await page.close();
            // Once no page uses the old build, the next build's worker takes over and removes
            // the old cache; the next page is the next build, and its cache the only one.
            const deadline = Date.now() + 20000;
            const activeBuild = async () => {
                for (const running of context.serviceWorkers()) {
                    // The worker of the next build, with none waiting behind the active one.
                    const state = await running.evaluate(() => ({
                        mine: build, active: self.registration.active?.state === "activated" &&
                            !self.registration.waiting && !self.registration.installing,
                    })).catch(() => ({}));
                    if (state.active && state.mine === next) return true;
                }
                return false;
            };
            while (!(await activeBuild())) {
                assert.ok(Date.now() < deadline, "the next build's worker never took over");
                await new Promise((resolve) => setTimeout(resolve, 50));
            }
            page = await context.newPage();
            await page.goto(`${site.origin}/index.html?seed=4`);
            await page.waitForFunction(() => document.body.dataset.state === "painted");
            assert.equal(await page.title(), "Dappleorb, the next build");
            await until(page, async (name) => {
                const names = await caches.keys();
                return names.length === 1 && names[0] === name;
            }, `dappleorb-${next}`);
        });
    });

    test("the browser finds the page installable", async () => {
        await workingOffline(async ({ site, context }) => {
            const page = await context.newPage();
            await page.goto(`${site.origin}/index.html`);
            await controlled(page);
            const session = await context.newCDPSession(page);
            const { installabilityErrors } = await session.send("Page.getInstallabilityErrors");
            assert.deepEqual(installabilityErrors, []);
            const manifest = await (await page.request.get(`${site.origin}/manifest.webmanifest`)).json();
            assert.equal(manifest.lang, "ru");
            for (const icon of manifest.icons) {
                const response = await page.request.get(`${site.origin}/${icon.src}`);
                assert.equal(response.status(), 200, icon.src);
            }
        });
    });
});
