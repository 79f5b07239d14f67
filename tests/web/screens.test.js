// The page on a desktop's screen and on phones' (touch, narrow): the picture at its own
// proportions, fitted or 1 : 1, sharp when enlarged; the layout without sideways scrolling;
// touch targets; the command line broken only between words.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const { after, before, describe, test } = require("node:test");
const {
    canvasPixels, launchBrowser, pngPixels, scratchFolder, serve, siteFolder,
} = require("./harness.js");

// [name, the browser's options]: a desktop, a phone and a small phone, both touch screens.
const screens = [
    ["desktop", { viewport: { width: 1280, height: 800 } }],
    ["phone", { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }],
    ["small phone", { viewport: { width: 320, height: 640 }, hasTouch: true, isMobile: true }],
];

let scratch;
let server;
const browsers = {};

before(async () => {
    scratch = scratchFolder();
    fs.cpSync(siteFolder(), scratch.folder, { recursive: true });
    server = await serve(scratch.folder);
    for (const [name, options] of screens) {
        browsers[name] = await launchBrowser({ serviceWorkers: "block", ...options });
    }
});

after(async () => {
    for (const browser of Object.values(browsers)) await browser.close();
    await server?.close();
    scratch?.remove();
});

async function openPainted(screen, query) {
    const page = await browsers[screen].context.newPage();
    await page.goto(`${server.origin}/index.html${query}`);
    await page.waitForFunction(() => document.body.dataset.state === "painted");
    return page;
}

// The boxes of the picture and of its area, in CSS pixels.
function boxes(page) {
    return page.evaluate(() => {
        const box = (id) => {
            const { left, top, width, height } = document.getElementById(id).getBoundingClientRect();
            return { left, top, width, height };
        };
        const area = document.getElementById("pictureArea");
        return { picture: box("picture"), area: { ...box("pictureArea"),
            width: area.clientWidth, height: area.clientHeight } };
    });
}

for (const [screen] of screens) {
    describe(`on a ${screen}`, () => {
        // Pictures wider and taller than the area, and smaller than it.
        for (const [width, height] of [[504, 400], [1600, 300], [90, 700], [40, 30]]) {
            test(`a ${width} x ${height} picture is fitted at its own proportions`, async () => {
                const page = await openPainted(screen, `?width=${width}&height=${height}&step=1` +
                    "&seeds=20&rgb=2,5,1&seed=2026");
                const { picture, area } = await boxes(page);
                // One factor for both sides ...
                assert.ok(Math.abs(picture.width / width - picture.height / height) < 1e-3,
                    `shown at ${picture.width} x ${picture.height}`);
                // ... as large as the area lets it be, inside it.
                assert.ok(picture.width <= area.width + 0.5 && picture.height <= area.height + 0.5);
                assert.ok(Math.abs(picture.width - area.width) < 1 ||
                    Math.abs(picture.height - area.height) < 1, "touches two sides of the area");
                await page.close();
            });
        }

        test("1:1 shows a large picture pixel for pixel, the area scrolling", async () => {
            const page = await openPainted(screen, "?width=1600&height=1200&step=2&seeds=20" +
                "&rgb=2,5,1&seed=7");
            await page.click("#view");
            assert.equal(await page.getAttribute("#view", "aria-pressed"), "true");
            const { picture } = await boxes(page);
            assert.deepEqual([picture.width, picture.height], [1600, 1200]);
            const scroll = await page.$eval("#pictureArea", (area) => {
                area.scrollTo(area.scrollWidth, area.scrollHeight);
                return [area.scrollLeft, area.scrollTop];
            });
            assert.ok(scroll[0] > 0 && scroll[1] > 0, `scrolled to ${scroll}`);
            // From the keyboard: Tab goes from the switch to the area, whose keys scroll it.
            await page.$eval("#pictureArea", (area) => area.scrollTo(0, 0));
            await page.focus("#view");
            await page.keyboard.press("Tab");
            assert.equal(await page.evaluate(() => document.activeElement.id), "pictureArea");
            await page.keyboard.press("End");
            // (The browser may scroll smoothly, over a few frames.)
            await page.waitForFunction(() => document.getElementById("pictureArea").scrollTop > 0,
                null, { timeout: 5000 });
            // The page itself does not scroll sideways for it.
            assert.ok(await page.evaluate(() =>
                document.documentElement.scrollWidth <= window.innerWidth));
            await page.click("#view");
            const fitted = await boxes(page);
            assert.ok(fitted.picture.width <= fitted.area.width + 0.5);
            await page.close();
        });

        test("an enlarged picture keeps its blocks sharp", async () => {
            // 16 x 12 blocks of one colour each, shown many times larger: every pixel on the
            // screen is one of the picture's colours, none a blend of two.
            const page = await openPainted(screen, "?width=16&height=12&step=1&seeds=30" +
                "&rgb=1,4,2&seed=11");
            const { pixels } = await canvasPixels(page);
            const colours = new Set();
            for (let i = 0; i < pixels.length; i += 4) colours.add(pixels.readUInt32BE(i));
            const { width } = (await boxes(page)).picture;
            assert.ok(width > 100, `shown ${width} wide`);
            const shot = pngPixels(await page.locator("#picture").screenshot({ scale: "css" }));
            const foreign = [];
            // The outermost rows and columns may be the picture's edge on part of a pixel.
            for (let y = 1; y < shot.height - 1; ++y) {
                for (let x = 1; x < shot.width - 1; ++x) {
                    const colour = (shot.pixels.readUInt32BE((y * shot.width + x) * 4) | 0xFF) >>> 0;
                    if (!colours.has(colour)) foreign.push(colour);
                }
            }
            assert.equal(foreign.length, 0, `${foreign.length} blended pixels`);
            await page.close();
        });

        test("no sideways scrolling, and the command line breaks only between its words", async () => {
            const page = await openPainted(screen, "?width=350&height=17&step=9&seeds=50" +
                "&rgb=6,1,3&seed=18446744073709551615&tileable=1&region=10000,20000,333,17");
            assert.ok(await page.evaluate(() =>
                document.documentElement.scrollWidth <= window.innerWidth), "scrolls sideways");
            const { lines, broken } = await page.evaluate(() => {
                // Every word of the line on one line of the screen.
                const code = document.getElementById("command");
                const words = [];
                const tops = new Set();
                for (const word of code.querySelectorAll(".word")) {
                    const parts = word.getClientRects();
                    for (const box of parts) tops.add(Math.round(box.top));
                    if (parts.length !== 1) words.push(word.textContent);
                }
                if (tops.size === 0) words.push("no words at all");
                return { lines: tops.size, broken: words };
            });
            assert.deepEqual(broken, []);
            if (screen !== "desktop") assert.ok(lines > 1, "the line wraps on a phone");
            await page.close();
        });

        test("the layout: the column beside the picture, or under it on a narrow screen", async () => {
            const page = await openPainted(screen, "?width=504&height=400&seed=1");
            const [area, column, more] = await Promise.all(["#pictureArea", "#column", "#more"]
                .map((selector) => page.locator(selector).boundingBox()));
            if (screen === "desktop") {
                assert.ok(column.x >= area.x + area.width && column.y === area.y);
                assert.ok(more.x >= column.x + column.width);
            } else {
                assert.ok(column.y >= area.y + area.height && more.y >= column.y + column.height);
                assert.ok(area.width >= page.viewportSize().width - 1, "the picture area is the width");
            }
            await page.close();
        });

        if (screen !== "desktop") {
            test("every control is a touch target of 44 x 44 CSS pixels or more", async () => {
                const page = await openPainted(screen, "?width=504&height=400&seed=1");
                const small = await page.evaluate(() => [...document.querySelectorAll(
                    "button, input:not([type=checkbox]), label:has(input[type=checkbox])")]
                    .map((element) => {
                        const { width, height } = element.getBoundingClientRect();
                        return { id: element.id || element.textContent.trim(), width, height };
                    }).filter(({ width, height }) => width < 44 || height < 44));
                assert.deepEqual(small, []);
                await page.close();
            });
        }
    });
}
