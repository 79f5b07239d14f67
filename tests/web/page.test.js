// The web page in headless Chromium: its first state, the keys and the tab order, Draw's
// pixels and Save's file against the native renderer's, the address, bad addresses, and that
// it asks for nothing outside its own folder.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, describe, test } = require("node:test");
const {
    bitmapPixels, firstDifference, launchBrowser, pngPixels, renderNative, scratchFolder, serve,
    siteFolder,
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
    browser = await launchBrowser();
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

async function text(page, selector) {
    return (await page.textContent(selector)).trim();
}

async function canvasPixels(page) {
    const { width, height, data } = await page.evaluate(() => {
        const canvas = document.getElementById("picture");
        const bytes = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        let binary = "";
        for (let i = 0; i < bytes.length; i += 0x8000) {
            binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        }
        return { width: canvas.width, height: canvas.height, data: btoa(binary) };
    });
    return { width, height, pixels: Buffer.from(data, "base64") };
}

async function downloadOf(page, selector) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
    return { name: download.suggestedFilename(), file: fs.readFileSync(await download.path()) };
}

async function draw(page) {
    const draws = await page.evaluate(() => document.body.dataset.state);
    await page.evaluate(() => { document.body.dataset.state = "asked"; });
    await page.click("#draw");
    await page.waitForFunction(() =>
        ["painted", "failed", "refused"].includes(document.body.dataset.state));
    return draws;
}

// The renderer's arguments for the settings that a query gives.
function rendererArguments(query) {
    const parameters = new URLSearchParams(query);
    const args = [];
    for (const [name, value] of parameters) {
        if (name === "tileable") args.push("--tileable");
        else args.push(`--${name}`, value);
    }
    return args;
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
            "newSeed", "tileable", "region", "png"];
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
        ["?step=12", { step: "9" }, /step: "12" is out of range \(1 to 9\); 9 is used/, "ready"],
        ["?step=0&seeds=-4", { step: "1", seeds: "1" }, /step: "0" is out of range.*\n.*seeds: "-4"/, "ready"],
        ["?seeds=abc", { seeds: "3" }, /seeds: "abc" is not a number; 3 is used/, "ready"],
        ["?seeds=2.6", { seeds: "3" }, /not a whole number; 3 is used/, "ready"],
        ["?rgb=7,0,x", { r: "6", g: "1", b: "2" }, /rgb R: "7" is out of range.*\n.*rgb G.*\n.*rgb B: "x" is not a number/, "ready"],
        ["?rgb=5", { r: "1", g: "4", b: "2" }, /rgb: "5" is not three settings/, "ready"],
        ["?width=0&height=99999999999", { width: "1", height: "2147483647" }, /width: "0" is out of range.*\n.*height/, "ready"],
        ["?seed=18446744073709551616", { seed: "18446744073709551615" }, /seed: .* is out of range/, "painted"],
        ["?seed=-1", {}, /seed: "-1" is not a number; a new seed is taken from the clock/, "ready"],
        ["?tileable=maybe", { tileable: false }, /tileable: "maybe" is neither on nor off/, "ready"],
        ["?tileable=1&width=505&height=400&step=3", { width: "504", height: "399", tileable: true },
            /must be multiples of the step 3; 504 x 399 is used/, "ready"],
        ["?region=10,10,1000,1000", { region: "0,0,504,400" }, /does not lie inside the 504 x 400 picture/, "ready"],
        ["?region=1,2,3", { region: "" }, /region: "1,2,3" is not four whole numbers/, "ready"],
        ["?colour=red", {}, /"colour" is no setting of this page/, "ready"],
        ["?width=20000&height=20000&seed=5", { width: "20000", height: "20000" },
            /A 20000 x 20000 picture is more than this page can paint at once/, "refused"],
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
