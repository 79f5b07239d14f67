// The web page's benchmark, in headless Chromium, with the native engine measured in the same
// run: the window's largest picture from the click to the canvas, a 3840 x 2160 picture on as
// many workers as the native engine has threads, a reload with the server stopped (the service
// worker's cache) to its first picture, and the size of the whole site compressed.
//   node run.js SITE NATIVE_BENCH   (tools/bench-web runs it)
"use strict";

const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const { launchBrowser, scratchFolder, serve } = require("../../tests/web/harness.js");

const [site, nativeBench] = process.argv.slice(2);
const repetitions = Number(process.env.DAPPLEORB_BENCH_REPETITIONS || 5);
const rounds = 3;
// The native benchmark's job: its seed and the window's channel settings.
const seed = 20261221;
const hardwareThreads = os.availableParallelism?.() ?? os.cpus().length;

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => value.toFixed(value < 10 ? 2 : 1);

// The native engine's median times by thread count, from the benchmark's own repetitions.
function nativeTimes(variants) {
    const run = spawnSync(nativeBench, [`--benchmark_filter=^(${variants})/3840x2160/s1/n99/`,
        `--benchmark_repetitions=${repetitions}`, "--benchmark_report_aggregates_only=true",
        "--benchmark_format=json"], { encoding: "utf8", maxBuffer: 1 << 26 });
    if (run.status !== 0) throw new Error(`native benchmark: ${run.stderr}`);
    const times = {};
    for (const entry of JSON.parse(run.stdout).benchmarks) {
        if (entry.aggregate_name !== "median") continue;
        const variant = entry.run_name.split("/")[0];
        times[{ fast1: 1, fast2: 2, fastall: hardwareThreads }[variant]] = entry.real_time;
    }
    return times;
}

// Milliseconds from a Draw's click to its picture on the canvas, and to the next frame.
async function clickToCanvas(context, origin, workers, count) {
    const page = await context.newPage();
    await page.addInitScript((n) => {
        Object.defineProperty(navigator, "hardwareConcurrency", { get: () => n });
    }, workers);
    await page.goto(`${origin}/index.html?width=704&height=600&step=1&seeds=99&rgb=1,4,2&seed=${seed}`);
    await page.waitForFunction(() => document.body.dataset.state === "painted");
    const results = await page.evaluate(async (n) => {
        const canvas = [];
        const frame = [];
        for (let i = 0; i < n; ++i) {
            await new Promise((resolve) => {
                let start = 0;
                const watch = new MutationObserver(() => {
                    if (document.body.dataset.state !== "painted") return;
                    watch.disconnect();
                    canvas.push(performance.now() - start);
                    requestAnimationFrame(() => {
                        frame.push(performance.now() - start);
                        resolve();
                    });
                });
                watch.observe(document.body, { attributes: true });
                start = performance.now();
                document.getElementById("draw").click();
            });
        }
        return { canvas, frame };
    }, count);
    await page.close();
    return results;
}

async function pagePaint(context, origin, workers) {
    const page = await context.newPage();
    await page.goto(`${origin}/bench.html?workers=${workers}`);
    await page.waitForFunction(() => document.body.dataset.state === "ready");
    const times = await page.evaluate(([job, n]) => window.measure(job, n), [{
        width: 3840, height: 2160, step: 1, seeds: 99, r: 1, g: 4, b: 2, seed: String(seed),
        tileable: false, regionLeft: 0, regionTop: 0, regionWidth: 3840, regionHeight: 2160,
    }, repetitions]);
    await page.close();
    return median(times);
}

// Milliseconds from the start of a reload to the first picture on the canvas, with the page's
// server stopped after a first visit: the page, its module and the core from the service
// worker's cache. Its own server and browser, so that the worker serves no other measurement.
async function offlineReload(count) {
    const scratch = scratchFolder();
    fs.cpSync(site, scratch.folder, { recursive: true });
    const server = await serve(scratch.folder);
    const browser = await launchBrowser({ serviceWorkers: "allow" });
    try {
        await browser.context.addInitScript(() => {
            new MutationObserver(() => {
                if (document.body?.dataset.state === "painted") window.paintedAt ??= performance.now();
            }).observe(document, { attributes: true, subtree: true, attributeFilter: ["data-state"] });
        });
        const page = await browser.context.newPage();
        await page.goto(`${server.origin}/index.html?width=704&height=600&step=1&seeds=99` +
            `&rgb=1,4,2&seed=${seed}`);
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null &&
            document.body.dataset.state === "painted");
        await server.close();
        const times = [];
        for (let i = 0; i < count; ++i) {
            await page.reload();
            await page.waitForFunction(() => window.paintedAt !== undefined);
            times.push(await page.evaluate(() => window.paintedAt));
        }
        return times;
    } finally {
        await browser.close();
        scratch.remove();
    }
}

function siteBytes(folder) {
    let plain = 0;
    let compressed = 0;
    for (const name of fs.readdirSync(folder)) {
        const bytes = fs.readFileSync(path.join(folder, name));
        plain += bytes.length;
        compressed += zlib.gzipSync(bytes, { level: 9 }).length;
    }
    return { plain, compressed };
}

async function main() {
    const scratch = scratchFolder();
    fs.cpSync(site, scratch.folder, { recursive: true });
    for (const name of ["bench.html", "bench.js"]) {
        fs.copyFileSync(path.join(__dirname, name), path.join(scratch.folder, name));
    }
    const server = await serve(scratch.folder);
    const browser = await launchBrowser();
    try {
        console.log(`hardware threads: ${hardwareThreads}; medians of ${repetitions} ` +
            `(the ratios: of ${rounds} rounds, with their range)`);
        console.log("\n704x600, step 1, 99 seeds: from the click on Draw (ms)");
        console.log("| workers | to the canvas | to the next frame |\n|---|---|---|");
        for (const workers of [1, 2, 4, hardwareThreads]) {
            const { canvas, frame } = await clickToCanvas(browser.context, server.origin, workers,
                Math.max(repetitions, 20));
            console.log(`| ${workers} | ${ms(median(canvas))} | ${ms(median(frame))} |`);
        }

        // The native engine and the page take turns, a few rounds, so that a change in the
        // machine's load between them weighs on both alike.
        console.log("\n3840x2160, step 1, 99 seeds: the paint (ms)");
        console.log("| threads | native | page | page/native |\n|---|---|---|---|");
        for (const [threads, variant] of [[1, "fast1"], [2, "fast2"], [hardwareThreads, "fastall"]]) {
            const native = [];
            const page = [];
            for (let round = 0; round < rounds; ++round) {
                native.push(nativeTimes(variant)[threads]);
                page.push(await pagePaint(browser.context, server.origin, threads));
            }
            const ratios = page.map((time, i) => time / native[i]);
            console.log(`| ${threads} | ${ms(median(native))} | ${ms(median(page))} | ` +
                `${median(ratios).toFixed(2)} (${Math.min(...ratios).toFixed(2)} to ` +
                `${Math.max(...ratios).toFixed(2)}) |`);
        }

        console.log("\nA reload with the server stopped, 704x600, step 1, 99 seeds: from the start " +
            `of the reload to the picture on the canvas: ${ms(median(await offlineReload(
                Math.max(repetitions, 10))))} ms`);

        const { plain, compressed } = siteBytes(site);
        console.log(`\nthe site: ${plain} bytes, ${compressed} bytes gzip-compressed (level 9)`);
    } finally {
        await browser.close();
        await server.close();
        scratch.remove();
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
