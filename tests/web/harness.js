// What the page's tests and benchmark share: the system's Chromium, a server of the page on
// 127.0.0.1 that notes every request, the native renderer, and readers of its files.
"use strict";

const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const { chromium } = require("playwright-core");

// The browser: DAPPLEORB_CHROMIUM, or chromium (or chromium-browser) on PATH.
function findChromium() {
    if (process.env.DAPPLEORB_CHROMIUM) return process.env.DAPPLEORB_CHROMIUM;
    for (const folder of (process.env.PATH || "").split(path.delimiter)) {
        for (const name of ["chromium", "chromium-browser"]) {
            const candidate = path.join(folder, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not here
            }
        }
    }
    throw new Error("no chromium on PATH; set DAPPLEORB_CHROMIUM to the browser to test in");
}

const contentTypes = {
    ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8", ".wasm": "application/wasm", ".png": "image/png",
    ".svg": "image/svg+xml", ".webmanifest": "application/manifest+json",
};

// Serves root on a free port of 127.0.0.1. requests lists every path asked for.
async function serve(root) {
    const requests = [];
    const server = http.createServer((request, response) => {
        const address = new URL(request.url, "http://127.0.0.1");
        requests.push(address.pathname);
        const file = path.join(root, decodeURIComponent(address.pathname));
        if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, {
            "Content-Type": contentTypes[path.extname(file)] || "application/octet-stream",
            "Cache-Control": "no-store",
        });
        fs.createReadStream(file).pipe(response);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    return {
        origin: `http://127.0.0.1:${server.address().port}`,
        requests,
        close: () => new Promise((resolve) => {
            server.closeAllConnections();
            server.close(resolve);
        }),
    };
}

// Chromium headless with a new, empty profile that close() removes. As root it runs without
// its sandbox, which does not start as root.
async function launchBrowser(options = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "dappleorb-chromium-"));
    const root = process.getuid?.() === 0;
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: findChromium(),
        headless: true,
        chromiumSandbox: !root,
        acceptDownloads: true,
        viewport: { width: 900, height: 640 },
        args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync"],
        ...options,
    });
    return {
        context,
        close: async () => {
            await context.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}

// A folder of its own for a test, removed by the returned function.
function scratchFolder() {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "dappleorb-web-"));
    return { folder, remove: () => fs.rmSync(folder, { recursive: true, force: true }) };
}

// The site as tools/build-web made it: DAPPLEORB_WEB_SITE.
function siteFolder() {
    const site = process.env.DAPPLEORB_WEB_SITE;
    if (!site || !fs.existsSync(path.join(site, "index.html"))) {
        throw new Error("DAPPLEORB_WEB_SITE must name the folder tools/build-web made");
    }
    return path.resolve(site);
}

// The native renderer's file for the job: its arguments without -o.
function renderNative(args, format = "bmp") {
    const renderer = process.env.DAPPLEORB_RENDER;
    if (!renderer) throw new Error("DAPPLEORB_RENDER must name dappleorb-render");
    const run = spawnSync(renderer, [...args, "--quiet", "--format", format, "-o", "-"],
        { maxBuffer: 1 << 30 });
    if (run.status !== 0) throw new Error(`dappleorb-render ${args.join(" ")}: ${run.stderr}`);
    return run.stdout;
}

// The pixels of a 32-bit bitmap as a canvas holds them: rows top down, red, green, blue, 255.
function bitmapPixels(file) {
    if (file.toString("latin1", 0, 2) !== "BM" || file.readUInt16LE(28) !== 32) {
        throw new Error("not a 32-bit bitmap");
    }
    const width = file.readInt32LE(18);
    const height = file.readInt32LE(22);
    const offset = file.readUInt32LE(10);
    const pixels = Buffer.alloc(width * height * 4);
    for (let y = 0; y < height; ++y) {
        const row = offset + (height - 1 - y) * width * 4;
        for (let x = 0; x < width; ++x) {
            const from = row + x * 4;
            const to = (y * width + x) * 4;
            pixels[to] = file[from + 2];
            pixels[to + 1] = file[from + 1];
            pixels[to + 2] = file[from];
            pixels[to + 3] = 255;
        }
    }
    return { width, height, pixels };
}

// The pixels of an 8-bit RGB or RGBA PNG file, as a canvas holds them.
function pngPixels(file) {
    const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
    if (!file.subarray(0, 8).equals(signature)) throw new Error("not a PNG file");
    let width = 0;
    let height = 0;
    let channels = 0;
    const data = [];
    for (let at = 8; at < file.length;) {
        const length = file.readUInt32BE(at);
        const type = file.toString("latin1", at + 4, at + 8);
        const body = file.subarray(at + 8, at + 8 + length);
        if (type === "IHDR") {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6)) {
                throw new Error("not an 8-bit, non-interlaced RGB or RGBA PNG file");
            }
            channels = body[9] === 6 ? 4 : 3;
        } else if (type === "IDAT") {
            data.push(body);
        }
        at += 12 + length;
    }
    const raw = zlib.inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const pixels = Buffer.alloc(width * height * 4);
    let previous = Buffer.alloc(stride);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
        for (let i = 0; i < stride; ++i) {
            const left = i >= channels ? row[i - channels] : 0;
            const up = previous[i];
            const upLeft = i >= channels ? previous[i - channels] : 0;
            let predictor = 0;
            if (filter === 1) predictor = left;
            else if (filter === 2) predictor = up;
            else if (filter === 3) predictor = (left + up) >> 1;
            else if (filter === 4) {
                const p = left + up - upLeft;
                const pa = Math.abs(p - left);
                const pb = Math.abs(p - up);
                const pc = Math.abs(p - upLeft);
                predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            }
            row[i] = (row[i] + predictor) & 0xFF;
        }
        for (let x = 0; x < width; ++x) {
            const to = (y * width + x) * 4;
            pixels[to] = row[x * channels];
            pixels[to + 1] = row[x * channels + 1];
            pixels[to + 2] = row[x * channels + 2];
            pixels[to + 3] = channels === 4 ? row[x * channels + 3] : 255;
        }
        previous = row;
    }
    return { width, height, pixels };
}

// Where two pictures first differ, or null when they are the same.
function firstDifference(actual, expected) {
    if (actual.width !== expected.width || actual.height !== expected.height) {
        return `size ${actual.width}x${actual.height}, expected ${expected.width}x${expected.height}`;
    }
    const index = Buffer.compare(actual.pixels, expected.pixels) === 0 ? -1
        : actual.pixels.findIndex((byte, i) => byte !== expected.pixels[i]);
    if (index < 0) return null;
    const pixel = Math.floor(index / 4);
    return `pixel (${pixel % actual.width}, ${Math.floor(pixel / actual.width)}) differs`;
}

// What the page's tests do with a page: its texts, its canvas, a download, a Draw.
async function text(page, selector) {
    return (await page.textContent(selector)).trim();
}

// The canvas's pixels, as a picture for firstDifference.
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

// The file that a click on selector downloads: {name, file}.
async function downloadOf(page, selector) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
    return { name: download.suggestedFilename(), file: fs.readFileSync(await download.path()) };
}

// A click on Draw, waiting for its end; returns the state the page was in before.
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

// Waits until predicate(argument), which may be async, holds in the page: at most 20 seconds.
async function until(page, predicate, argument) {
    const deadline = Date.now() + 20000;
    while (!(await page.evaluate(predicate, argument))) {
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${predicate}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

module.exports = {
    bitmapPixels, canvasPixels, downloadOf, draw, findChromium, firstDifference, launchBrowser,
    pngPixels, renderNative, rendererArguments, scratchFolder, serve, siteFolder, text, until,
};
