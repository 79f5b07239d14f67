// The web page in headless Chromium: its first state, the keys and the tab order, Draw's
// pixels and Save's file against the native renderer's, the address, bad addresses, and that
// it asks for nothing outside its own folder.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { after, before, describe, test } = require("node:test");
const {
    bitmapPixels, canvasPixels, downloadOf, draw, firstDifference, launchBrowser, pngPixels,
    renderNative, rendererArguments, scratchFolder, serve, siteFolder, text,
} = require("./harness.js");

let scratch;
let server;
let browser;
let base;

before(async () => {
    scratch = scratchFolder();
    // The site goes one folder down, so that a request outside its folder reaches the server
    // and is seen.
    fs.cpSync(siteFolder(), path.join(scratch.folder, "site"), { recursive: true });
    server = await serve(scratch.folder);
    base = `${server.origin}/site/`;
    // The service worker would serve later pages from its cache: the tests of the worker
    // (offline.test.js) run in a browser of their own.
    browser = await launchBrowser({ serviceWorkers: "block" });
});

after(async () => {
    await browser?.close();
    await server?.close();
    scratch?.remove();
});

// The page at the address's query, once it has started (and painted, if the address names a
// good seed). Requests go into the returned list.
async function openPage(query = "", workers = null) {
    const page = await browser.context.newPage();
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    page.on("pageerror", (error) => requests.push(`page error: ${error.message}`));
    if (workers !== null) {
        await page.addInitScript((count) => {
            Object.defineProperty(navigator, "hardwareConcurrency", { get: () => count });
        }, workers);
    }
    await page.goto(base + "index.html" + query);
    // A page that paints at once goes from ready to painting in the same task.
    await page.waitForFunction(() =>
        ["ready", "painted", "failed", "refused"].includes(document.body.dataset.state));
    return { page, requests };
}

describe("the first state", () => {
    test("readouts, bars, size, progress, focus and the command line", async () => {
        const { page, requests } = await openPage();
        const readouts = await Promise.all(["#stepReadout", "#seedsReadout", "#rReadout",
            "#gReadout", "#bReadout"].map((selector) => text(page, selector)));
        assert.deepEqual(readouts, ["Шаг: 3", "Кол-во: 3", "R: 1", "G: 4", "B: 2"]);
        const bars = await page.$$eval("#column input[type=range]", (inputs) =>
            inputs.map((input) => [input.id, input.min, input.max, input.value]));
        assert.deepEqual(bars, [["step", "1", "9", "3"], ["seeds", "1", "99", "3"],
            ["r", "1", "6", "1"], ["g", "1", "6", "4"], ["b", "1", "6", "2"]]);
        assert.deepEqual(await Promise.all(["#draw", "#save"].map((s) => text(page, s))),
            ["Рисовать", "Сохранить"]);
        assert.equal(await text(page, "#sizeReadout"), "504x400");
        assert.equal(await page.$eval("#progress", (bar) => bar.position), 0);
        assert.equal(await page.$eval("#picture", (canvas) => canvas.hidden), true);
        assert.equal(await page.evaluate(() => document.activeElement.id), "step");
        const seed = await page.inputValue("#seed");
        assert.match(seed, /^\d+$/);
        assert.equal(await text(page, "#command"), "dappleorb-render --width 504 --height 400 " +
            `--step 3 --seeds 3 --rgb 1,4,2 --seed ${seed} -o dappleorb.bmp`);
        assert.equal(await text(page, "#notice"), "");
        assert.deepEqual(requests.filter((url) => url.startsWith("page error")), []);
        await page.close();
    });

    test("Save before the first Draw writes nothing", async () => {
        const { page } = await openPage();
        const downloads = [];
        page.on("download", (download) => downloads.push(download.suggestedFilename()));
        await page.click("#save");
        assert.equal(await text(page, "#notice"), "Рисунка ещё нет: сначала нажмите «Рисовать».");
        await page.click("#png");
        await draw(page);
        // Downloads come in order: the one after the Draw is the first there is.
        const { name } = await downloadOf(page, "#save");
        assert.equal(name, "dappleorb.bmp");
        assert.deepEqual(downloads, ["dappleorb.bmp"]);
        await page.close();
    });
});

describe("keys and tab order", () => {
    // [bar, position before, keys, position after]: Up and Left a line down, Down and Right a
    // line up, the Page keys a page, Home and End the ends, every move stopping at the ends.
    const moves = [
        ["step", 3, ["ArrowRight"], 4],
        ["step", 3, ["ArrowDown"], 4],
        ["step", 3, ["ArrowLeft"], 2],
        ["step", 3, ["ArrowUp"], 2],
        ["step", 1, ["ArrowLeft"], 1],
        ["step", 9, ["ArrowRight"], 9],
        ["step", 3, ["PageDown"], 4],
        ["step", 3, ["PageUp"], 2],
        ["seeds", 3, ["PageDown"], 13],
        ["seeds", 95, ["PageDown"], 99],
        ["seeds", 3, ["PageUp"], 1],
        ["seeds", 50, ["PageUp", "PageUp", "ArrowRight"], 31],
        ["seeds", 50, ["End"], 99],
        ["seeds", 50, ["Home"], 1],
        ["r", 1, ["End"], 6],
        ["r", 6, ["Home"], 1],
        ["g", 4, ["PageDown", "PageDown", "PageDown"], 6],
        ["b", 2, ["ArrowUp", "ArrowUp"], 1],
    ];
    const captions = { step: "Шаг: ", seeds: "Кол-во: ", r: "R: ", g: "G: ", b: "B: " };

    test("the bars move as the window's scroll bars, readouts and address following", async () => {
        const { page } = await openPage();
        for (const [bar, from, keys, to] of moves) {
            await page.goto(`${base}index.html?${bar === "r" || bar === "g" || bar === "b"
                ? `rgb=${["r", "g", "b"].map((c) => (c === bar ? from : { r: 1, g: 4, b: 2 }[c])).join(",")}`
                : `${bar}=${from}`}`);
            await page.waitForFunction(() => document.body.dataset.state === "ready");
            await page.focus(`#${bar}`);
            for (const key of keys) await page.keyboard.press(key);
            const label = `${bar} from ${from} with ${keys.join(", ")}`;
            assert.equal(Number(await page.inputValue(`#${bar}`)), to, label);
            assert.equal(await text(page, `#${bar}Readout`), captions[bar] + to, label);
            const address = new URL(page.url()).searchParams;
            const inAddress = bar === "r" || bar === "g" || bar === "b"
                ? Number(address.get("rgb").split(",")["rgb".indexOf(bar)]) : Number(address.get(bar));
            assert.equal(inAddress, to, label);
        }
        await page.close();
    });

    test("Tab goes round the controls in the window's order, Shift+Tab back", async () => {
        const { page } = await openPage();
        const order = ["step", "seeds", "draw", "save", "r", "g", "b", "width", "height", "seed",
            "newSeed", "tileable", "region", "png", "view", "copyLink", "copyCommand"];
        const visited = [await page.evaluate(() => document.activeElement.id)];
        for (let i = 0; i < order.length; ++i) {
            await page.keyboard.press("Tab");
            visited.push(await page.evaluate(() => document.activeElement.id));
        }
        assert.deepEqual(visited, [...order, "step"]);
        const back = [];
        for (let i = 0; i < order.length; ++i) {
            await page.keyboard.press("Shift+Tab");
            back.push(await page.evaluate(() => document.activeElement.id));
        }
        assert.deepEqual(back, [...order].reverse());
        await page.close();
    });
});

describe("Draw paints the renderer's pixels", () => {
    // Window sizes and beyond, every kind of setting, tileable pictures and regions, some
    // inside, some of a tileable picture outside it; the band joins are where faults would be.
    const jobs = [
        "width=504&height=400&step=3&seeds=3&rgb=1,4,2&seed=7",
        "width=704&height=600&step=1&seeds=99&rgb=1,4,2&seed=12345",
        "width=1&height=1&step=9&seeds=1&rgb=6,6,6&seed=0",
        "width=350&height=17&step=9&seeds=50&rgb=6,1,3&seed=18446744073709551615",
        "width=13&height=997&step=7&seeds=99&rgb=2,5,1&seed=42",
        "width=1921&height=1081&step=1&seeds=99&rgb=3,3,3&seed=2026",
        "width=240&height=160&step=2&seeds=4&rgb=6,3,5&seed=11&tileable=1",
        "width=240&height=160&step=2&seeds=4&rgb=6,3,5&seed=11&tileable=1&region=120,80,480,320",
        "width=100000&height=100000&step=5&seeds=99&rgb=1,2,3&seed=9&region=50000,60000,640,480",
        "width=504&height=400&step=4&seeds=20&rgb=4,4,1&seed=3&region=1,2,503,398",
    ];

    for (const [index, job] of jobs.entries()) {
        test(job, async () => {
            // A different number of workers for each job: the picture never depends on it.
            const { page } = await openPage(`?${job}`, 1 + (index % 5));
            const expectedFile = renderNative(rendererArguments(job));
            const expected = bitmapPixels(expectedFile);
            assert.equal(firstDifference(await canvasPixels(page), expected), null, "canvas");
            assert.equal(await page.$eval("#progress", (bar) => bar.position), 1, "a full bar");
            const bitmap = await downloadOf(page, "#save");
            assert.equal(bitmap.name, "dappleorb.bmp");
            assert.ok(bitmap.file.equals(expectedFile), "the bitmap equals the renderer's --depth 32");
            const png = await downloadOf(page, "#png");
            assert.equal(png.name, "dappleorb.png");
            assert.equal(firstDifference(pngPixels(png.file), expected), null, "png");
            assert.equal(await text(page, "#command"),
                `dappleorb-render ${rendererArguments(job).join(" ")} -o dappleorb.bmp`);
            await page.close();
        });
    }
});

describe("Draws one after another", () => {
    // Each Draw paints into the buffers of the picture before the last where they fit: the
    // same size's, a larger one's, none. The picture shown and saved must stay the last one.
    test("each paints the renderer's pixels and Save writes the last", async () => {
        const sizes = [["704", "600", "777"], ["640", "560", "31"], ["704", "600", "12345"],
            ["321", "123", "5"], ["640", "560", "2026"]];
        const { page } = await openPage("?width=704&height=600&step=1&seeds=99&rgb=1,4,2&seed=9", 3);
        for (const [width, height, seed] of sizes) {
            for (const [field, value] of [["#width", width], ["#height", height], ["#seed", seed]]) {
                await page.fill(field, value);
                await page.press(field, "Tab");
            }
            await draw(page);
            const expectedFile = renderNative(["--width", width, "--height", height, "--step", "1",
                "--seeds", "99", "--rgb", "1,4,2", "--seed", seed, "--depth", "32"]);
            const context = `${width} x ${height}, seed ${seed}`;
            assert.equal(firstDifference(await canvasPixels(page), bitmapPixels(expectedFile)),
                null, context);
            const bitmap = await downloadOf(page, "#save");
            assert.ok(bitmap.file.equals(expectedFile), `the bitmap of ${context}`);
        }
        await page.close();
    });
});

describe("Draw paints the renderer's pixels for random jobs", () => {
    // A small generator of its own, so that every run draws the same jobs.
    let state = 0x2545F4914F6CDD1Dn;
    const next = (below) => {
        state ^= state << 13n & 0xFFFFFFFFFFFFFFFFn;
        state ^= state >> 7n;
        state ^= state << 17n & 0xFFFFFFFFFFFFFFFFn;
        return below === undefined ? state : Number(state % BigInt(below));
    };
    const jobs = Array.from({ length: 16 }, (_, index) => {
        const step = 1 + next(9);
        const tileable = index % 3 === 2;
        // A tileable picture's sides are whole numbers of blocks.
        const side = (most) => (tileable ? step * (1 + next(Math.floor(most / step))) : 1 + next(most));
        const width = side(1200);
        const height = side(900);
        const parameters = new URLSearchParams({
            width, height, step, seeds: 1 + next(99),
            rgb: `${1 + next(6)},${1 + next(6)},${1 + next(6)}`, seed: next().toString(),
        });
        if (tileable) parameters.set("tileable", "1");
        if (index % 4 === 1) {
            const w = 1 + next(width);
            const h = 1 + next(height);
            const left = tileable ? next(3 * width) : next(width - w + 1);
            const top = tileable ? next(3 * height) : next(height - h + 1);
            parameters.set("region", `${left},${top},${w},${h}`);
        }
        return parameters.toString().replaceAll("%2C", ",");
    });

    for (const [index, job] of jobs.entries()) {
        test(job, async () => {
            const { page } = await openPage(`?${job}`, 1 + (index % 7));
            const expected = bitmapPixels(renderNative(rendererArguments(job)));
            assert.equal(firstDifference(await canvasPixels(page), expected), null);
            await page.close();
        });
    }
});

describe("the address", () => {
    test("a page's address paints its picture again", async () => {
        const { page } = await openPage();
        await page.focus("#step");
        await page.keyboard.press("Home");
        await page.focus("#seeds");
        await page.keyboard.press("PageDown");
        await page.focus("#b");
        await page.keyboard.press("End");
        await page.fill("#width", "321");
        await page.press("#width", "Tab");
        await page.fill("#height", "123");
        await page.press("#height", "Tab");
        await page.fill("#seed", "987654321987654321");
        await page.press("#seed", "Tab");
        await page.fill("#region", "10,20,300,100");
        // Enter takes a field's value as Tab does, and submits nothing.
        await page.press("#region", "Enter");
        await draw(page);
        const first = await canvasPixels(page);
        const address = page.url();
        assert.equal(new URL(address).search, "?width=321&height=123&step=1&seeds=13&rgb=1,4,6" +
            "&seed=987654321987654321&region=10,20,300,100");
        const again = await openPage(new URL(address).search);
        assert.equal(await text(again.page, "#sizeReadout"), "300x100");
        assert.equal(await text(again.page, "#seedsReadout"), "Кол-во: 13");
        assert.equal(firstDifference(await canvasPixels(again.page), first), null);
        const expected = bitmapPixels(renderNative(["--width", "321", "--height", "123", "--step",
            "1", "--seeds", "13", "--rgb", "1,4,6", "--seed", "987654321987654321", "--region",
            "10,20,300,100"]));
        assert.equal(firstDifference(first, expected), null);
        await page.close();
        await again.page.close();
    });

    // [query, the settings the page takes, what its notice says, the state it is in]: a link
    // paints at once only with a good seed and a picture the page can paint.
    const bad = [
        ["?step=12", { step: "9" }, /Шаг \(step\): "12" вне диапазона \(от 1 до 9\); взято 9/, "ready"],
        ["?step=0&seeds=-4", { step: "1", seeds: "1" }, /Шаг \(step\): "0" вне диапазона.*\n.*Кол-во \(seeds\): "-4"/, "ready"],
        ["?seeds=abc", { seeds: "3" }, /Кол-во \(seeds\): "abc" — не число; взято 3/, "ready"],
        ["?seeds=2.6", { seeds: "3" }, /не целое число; взято 3/, "ready"],
        ["?rgb=7,0,x", { r: "6", g: "1", b: "2" }, /R \(rgb\): "7" вне диапазона.*\n.*G \(rgb\).*\n.*B \(rgb\): "x" — не число/, "ready"],
        ["?rgb=5", { r: "1", g: "4", b: "2" }, /Цвет \(rgb\): "5" — не три настройки/, "ready"],
        ["?width=0&height=99999999999", { width: "1", height: "2147483647" }, /Ширина \(width\): "0" вне диапазона.*\n.*Высота \(height\)/, "ready"],
        ["?seed=18446744073709551616", { seed: "18446744073709551615" }, /Зерно \(seed\): .* вне диапазона/, "painted"],
        ["?seed=-1", {}, /Зерно \(seed\): "-1" — не число; новое зерно взято от часов/, "ready"],
        ["?tileable=maybe", { tileable: false }, /Бесшовный \(tileable\): "maybe" — ни «вкл.», ни «выкл.»/, "ready"],
        ["?tileable=1&width=505&height=400&step=3", { width: "504", height: "399", tileable: true },
            /должны быть кратны шагу 3; взято 504 x 399/, "ready"],
        ["?region=10,10,1000,1000", { region: "0,0,504,400" }, /не лежит внутри рисунка 504 x 400/, "ready"],
        ["?region=1,2,3", { region: "" }, /Область \(region\): "1,2,3" — не четыре целых числа/, "ready"],
        ["?colour=red", {}, /"colour" — не настройка этой страницы/, "ready"],
        ["?width=20000&height=20000&seed=5", { width: "20000", height: "20000" },
            /Рисунок 20000 x 20000 больше, чем эта страница рисует за раз/, "refused"],
    ];

    for (const [query, settings, notice, state] of bad) {
        test(`a bad address: ${query}`, async () => {
            const { page, requests } = await openPage(query);
            assert.match(await text(page, "#notice"), notice);
            assert.equal(await page.evaluate(() => document.body.dataset.state), state);
            for (const [name, value] of Object.entries(settings)) {
                const shown = typeof value === "boolean"
                    ? await page.isChecked(`#${name}`) : await page.inputValue(`#${name}`);
                assert.equal(shown, value, name);
            }
            assert.match(await page.inputValue("#seed"), /^\d+$/);
            assert.deepEqual(requests.filter((url) => url.startsWith("page error")), []);
            // The page goes on working: a Draw of a size it can paint takes the new settings.
            await page.fill("#width", "64");
            await page.press("#width", "Tab");
            await page.fill("#height", "48");
            await page.press("#height", "Tab");
            await page.fill("#region", "");
            await page.press("#region", "Tab");
            await draw(page);
            assert.equal(await page.evaluate(() => document.body.dataset.state), "painted");
            const search = new URL(page.url()).search;
            const expected = bitmapPixels(renderNative(rendererArguments(search)));
            assert.equal(firstDifference(await canvasPixels(page), expected), null);
            await page.close();
        });
    }
});

test("the page asks for nothing outside its own folder", async () => {
    server.requests.length = 0;
    const { page, requests } = await openPage("?width=300&height=200&step=2&seeds=9&rgb=1,4,2&seed=5");
    await downloadOf(page, "#save");
    await downloadOf(page, "#png");
    await page.click("#newSeed");
    await draw(page);
    const outside = requests.filter((url) => !url.startsWith(base) && !url.startsWith("blob:") &&
        !url.startsWith("data:"));
    assert.deepEqual(outside, []);
    assert.deepEqual(server.requests.filter((asked) => !asked.startsWith("/site/")), []);
    assert.ok(server.requests.includes("/site/dappleorb.wasm"));
    await page.close();
});

// The renderer's arguments of a command line the page shows: its words between the program's
// name and -o FILE.
function commandArguments(command) {
    const words = command.split(" ");
    assert.equal(words[0], "dappleorb-render");
    assert.equal(words.at(-2), "-o");
    return words.slice(1, -2);
}

// Holds the bands the page asks its workers for until releasePaint(), so that a test acts
// while a Draw is under way; states lists every state the page went through.
function holdPaint() {
    const post = Worker.prototype.postMessage;
    const held = [];
    let holding = true;
    Worker.prototype.postMessage = function (message, transfer) {
        if (holding && message?.type === "rows") held.push(() => post.call(this, message, transfer));
        else post.call(this, message, transfer);
    };
    window.releasePaint = () => {
        holding = false;
        for (const send of held.splice(0)) send();
    };
    // Each change of the state, as the state it left; the page's last state follows them.
    const left = [];
    window.states = () => [...left, document.body.dataset.state];
    new MutationObserver((records) => {
        for (const record of records) if (record.target === document.body) left.push(record.oldValue);
    }).observe(document, { attributes: true, attributeOldValue: true, subtree: true,
        attributeFilter: ["data-state"] });
}

describe("the address and the command line describe the picture on screen", () => {
    // [what changes after the Draw, how, the setting that is pending]
    const changes = [
        ["a bar", async (page) => {
            await page.focus("#step");
            await page.keyboard.press("End");
        }, ["step", "9"]],
        ["a field", async (page) => {
            await page.fill("#width", "123");
            await page.press("#width", "Tab");
        }, ["width", "123"]],
        ["the switch", async (page) => page.click("#tileable"), ["tileable", "1"]],
    ];
    const query = "?width=300&height=200&step=3&seeds=3&rgb=1,4,2&seed=77";

    for (const [what, change, [name, value]] of changes) {
        test(`${what} moved after a Draw is pending until the next Draw`, async () => {
            const { page } = await openPage(query);
            assert.equal(await page.evaluate(() => document.body.dataset.state), "painted");
            assert.equal(await page.isVisible("#pending"), false);
            await change(page);
            // The window's readouts move at once; the address and the command stay the picture's.
            assert.equal(await page.isVisible("#pending"), true, "the pending note");
            assert.equal(new URL(page.url()).search, query);
            const command = await text(page, "#command");
            assert.equal(command, `dappleorb-render ${rendererArguments(query).join(" ")} -o dappleorb.bmp`);
            // Save writes the picture the command line describes ...
            const saved = await downloadOf(page, "#save");
            assert.ok(saved.file.equals(renderNative(commandArguments(command))), "Save's bytes");
            // ... and a new tab at the address paints it again.
            const again = await openPage(new URL(page.url()).search);
            assert.equal(firstDifference(await canvasPixels(again.page), bitmapPixels(saved.file)),
                null, "the address's picture");
            await again.page.close();
            // The next Draw takes the pending settings into both.
            await draw(page);
            assert.equal(await page.isVisible("#pending"), false);
            const address = new URL(page.url()).searchParams;
            assert.equal(address.get(name), value);
            const drawn = await text(page, "#command");
            assert.notEqual(drawn, command);
            assert.ok((await downloadOf(page, "#save")).file.equals(
                renderNative(commandArguments(drawn))), "Save's bytes after the next Draw");
            await page.close();
        });
    }

    test("a Draw clicked during a Draw runs after it, with the settings shown then", async () => {
        const page = await browser.context.newPage();
        await page.addInitScript(holdPaint);
        await page.goto(`${base}index.html?width=300&height=200&step=2&seeds=40&rgb=1,4,2&seed=5`);
        await page.waitForFunction(() => document.body.dataset.state === "painting");
        await page.focus("#seeds");
        await page.keyboard.press("Home");
        await page.click("#draw");
        assert.equal(await page.evaluate(() => document.body.dataset.queued), "yes");
        await page.evaluate(() => window.releasePaint());
        await page.waitForFunction(() => document.body.dataset.state === "painted" &&
            document.body.dataset.queued === "no");
        assert.deepEqual(await page.evaluate(() => window.states()),
            ["loading", "ready", "painting", "painted", "painting", "painted"]);
        assert.equal(new URL(page.url()).searchParams.get("seeds"), "1");
        assert.equal(await page.isVisible("#pending"), false);
        const expected = renderNative(["--width", "300", "--height", "200", "--step", "2",
            "--seeds", "1", "--rgb", "1,4,2", "--seed", "5"]);
        assert.equal(firstDifference(await canvasPixels(page), bitmapPixels(expected)), null);
        assert.ok((await downloadOf(page, "#save")).file.equals(expected));
        await page.close();
    });

    test("copy link and copy command copy the picture's address and command line", async () => {
        await browser.context.grantPermissions(["clipboard-read", "clipboard-write"],
            { origin: server.origin });
        const query = "?width=64&height=48&step=1&seeds=9&rgb=6,1,3&seed=8";
        const { page } = await openPage(query);
        await page.focus("#seeds");
        await page.keyboard.press("End");
        const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
        await page.click("#copyLink");
        assert.equal(await clipboard(), `${base}index.html${query}`);
        assert.equal(await text(page, "#notice"), "Ссылка скопирована.");
        await page.click("#copyCommand");
        assert.equal(await clipboard(), await text(page, "#command"));
        assert.match(await clipboard(), / --seeds 9 /);
        await page.close();
    });
});

describe("the page's other notes", () => {
    test("direction controls from the address cannot reword a note", async () => {
        const { page } = await openPage("?width=%E2%80%AE0001%20si%20htdiw%20eht&seed=%E2%81%A712");
        const notice = await text(page, "#notice");
        assert.doesNotMatch(notice, /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/u);
        assert.match(notice, /Ширина \(width\): "\\u202E0001 si htdiw eht" — не число/);
        assert.match(notice, /Зерно \(seed\): "\\u206712" — не число/);
        await page.close();
    });

    test("a mistyped field keeps its last good value and says so", async () => {
        const { page } = await openPage("?width=321&height=123&seed=4242&region=1,2,30,40");
        // [field, text typed, the value kept, the note]
        const typos = [
            ["#width", "32l", "321", /Ширина \(width\): "32l" — не число; взято 321/],
            ["#height", "", "123", /^$/],
            ["#seed", "42O", "4242", /Зерно \(seed\): "42O" — не число; оставлено зерно 4242/],
            ["#region", "1,2,3O,40", "1,2,30,40", /оставлена область 1,2,30,40/],
        ];
        for (const [field, typed, kept, note] of typos) {
            await page.fill(field, typed);
            await page.press(field, "Tab");
            assert.equal(await page.inputValue(field), kept, field);
            if (typed) assert.match(await text(page, "#notice"), note, field);
        }
        await page.close();
    });

    // [width, height, the file the command line writes]: a .bmp file's size fields hold
    // 4 294 967 295 bytes, headers and 4 bytes a pixel included.
    const sizes = [
        ["2147483647", "2147483647", "dappleorb.png"],
        ["32768", "32768", "dappleorb.png"],
        ["32768", "32767", "dappleorb.bmp"],
    ];
    for (const [width, height, file] of sizes) {
        test(`the refusal of ${width} x ${height} offers commands that work`, async () => {
            const { page } = await openPage(`?width=${width}&height=${height}&seed=1`);
            assert.equal(await page.evaluate(() => document.body.dataset.state), "refused");
            const command = await text(page, "#command");
            assert.ok(command.endsWith(`-o ${file}`), command);
            // The renderer takes the command's options; a bitmap is refused where the page
            // writes PNG.
            const bitmap = spawnSync(process.env.DAPPLEORB_RENDER,
                [...commandArguments(command), "--region", "0,0,1,1", "-o", "-", "--format", "bmp"]);
            assert.equal(bitmap.status, 0, String(bitmap.stderr));
            if (file.endsWith(".png")) {
                const whole = spawnSync(process.env.DAPPLEORB_RENDER,
                    [...commandArguments(command), "-o", "-", "--format", "bmp"]);
                assert.match(String(whole.stderr), /does not fit the 32-bit size fields/);
            }
            // The region the note offers paints here.
            const offered = (await text(page, "#notice")).match(/область (\d+,\d+,\d+,\d+)/)[1];
            await page.fill("#region", offered);
            await page.press("#region", "Tab");
            await draw(page);
            assert.equal(await page.evaluate(() => document.body.dataset.state), "painted");
            assert.equal(firstDifference(await canvasPixels(page), bitmapPixels(renderNative(
                [...commandArguments(await text(page, "#command"))]))), null);
            await page.close();
        });
    }
});

describe("accessibility", () => {
    test("the picture, the progress bar, the size and every control have names", async () => {
        const { page } = await openPage("?width=300&height=200&step=2&seeds=12&rgb=2,5,1&seed=2026");
        const tree = await page.locator("body").ariaSnapshot();
        // (A line with a colon in it is quoted.)
        assert.match(tree, /- '?img "Рисунок 300 × 200: шаг 2, кол-во 12, R 2, G 5, B 1, зерно 2026"/);
        assert.match(tree, /- progressbar "Ход рисования"/);
        assert.match(tree, /- status "Размер рисунка": 300x200/);
        for (const name of ["Шаг: 2", "Кол-во: 12", "R: 2", "G: 5", "B: 1"]) {
            assert.match(tree, new RegExp(`- '?slider "${name}"`), name);
        }
        for (const name of ["Рисовать", "Сохранить", "Новое зерно", "Сохранить PNG", "1:1",
            "Копировать ссылку", "Копировать команду"]) {
            assert.match(tree, new RegExp(`- button "${name}"`), name);
        }
        for (const name of ["Ширина", "Высота", "Зерно", "Область X,Y,W,H"]) {
            assert.match(tree, new RegExp(`- textbox "${name}"`), name);
        }
        assert.match(tree, /- checkbox "Бесшовный"/);
        // No control without a name.
        assert.doesNotMatch(tree, /- '?(img|progressbar|slider|button|textbox|checkbox|status)(?! ")/);
        await page.close();
    });

    // The contrast of two sRGB colours, as the web's guidelines compute it.
    function contrast(one, other) {
        const luminance = ([r, g, b]) => {
            const linear = (value) => {
                const c = value / 255;
                return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
            };
            return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
        };
        const [light, dark] = [luminance(one), luminance(other)].sort((a, b) => b - a);
        return (light + 0.05) / (dark + 0.05);
    }

    test("every readout and note reads at 4.5 : 1 or more on its background", async () => {
        const { page } = await openPage("?width=300&height=200&seed=1&colour=red");
        await page.focus("#step");
        await page.keyboard.press("End");
        const colours = await page.evaluate(() => {
            const rgb = (text) => text.match(/[\d.]+/g).slice(0, 4).map(Number);
            const background = (element) => {
                for (let at = element; at; at = at.parentElement) {
                    const colour = rgb(getComputedStyle(at).backgroundColor);
                    if (colour.length < 4 || colour[3] > 0) return colour.slice(0, 3);
                }
                return [255, 255, 255];
            };
            return [...document.querySelectorAll("#column label, #column output, #more label, " +
                "#notes p, #command, button")].filter((element) => element.checkVisibility())
                .map((element) => ({
                    id: element.id || element.textContent.slice(0, 20),
                    text: rgb(getComputedStyle(element).color).slice(0, 3),
                    background: background(element),
                }));
        });
        assert.ok(colours.some(({ id }) => id === "rReadout"));
        assert.ok(colours.some(({ id }) => id === "notice"));
        for (const { id, text: colour, background } of colours) {
            const ratio = contrast(colour, background);
            assert.ok(ratio >= 4.5, `${id}: ${colour} on ${background} is ${ratio.toFixed(2)} : 1`);
        }
        await page.close();
    });

    test("the focus is always visible", async () => {
        const { page } = await openPage("?width=64&height=48&seed=3");
        for (let i = 0; i < 18; ++i) {
            const outline = await page.evaluate(() => {
                const style = getComputedStyle(document.activeElement);
                return { id: document.activeElement.id, style: style.outlineStyle, width: style.outlineWidth };
            });
            assert.notEqual(outline.style, "none", outline.id);
            assert.notEqual(outline.width, "0px", outline.id);
            await page.keyboard.press("Tab");
        }
        await page.close();
    });
});
