// Screenshots of the page after a Draw, made by the test browser, for the README: on a desktop
// into OUT.png, and on a phone (390 x 844, touch) into OUT-phone.png.
//   node screenshot.js OUT.png   (tools/test-web --screenshot OUT.png runs it)
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { launchBrowser, scratchFolder, serve, siteFolder } = require("./harness.js");

const screens = [
    ["", { viewport: { width: 880, height: 640 } }],
    ["-phone", { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }],
];

async function main() {
    const out = path.resolve(process.argv[2]);
    const scratch = scratchFolder();
    fs.cpSync(siteFolder(), scratch.folder, { recursive: true });
    const server = await serve(scratch.folder);
    try {
        for (const [suffix, options] of screens) {
            const browser = await launchBrowser({ serviceWorkers: "block", ...options });
            try {
                const page = await browser.context.newPage();
                await page.goto(`${server.origin}/index.html?width=504&height=400&step=2&seeds=12` +
                    "&rgb=2,5,1&seed=2026");
                await page.waitForFunction(() => document.body.dataset.state === "painted");
                await page.focus("#draw");
                await page.screenshot({ path: out.replace(/\.png$/, `${suffix}.png`) });
                await page.close();
            } finally {
                await browser.close();
            }
        }
    } finally {
        await server.close();
        scratch.remove();
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
