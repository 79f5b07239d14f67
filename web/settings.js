// The page's settings: the window's five (from the core's table) and those beyond the window
// (picture size, seed, tileable, region). They are read from the page's address, or from the
// page's fields, into the nearest valid settings with a plain note for every value that had to
// change, and written back into an address and into the renderer's command line.

// The renderer's limits for a side and a region's corner.
export const largestSide = 2147483647;
export const largestSeed = 18446744073709551615n;
// What this page paints at once: a canvas side, and the pixels of one picture (4 bytes each,
// held about three times over while it is painted, shown and saved).
export const largestCanvasSide = 16384;
export const largestCanvasPixels = 1 << 25;

const channelNames = ["r", "g", "b"];

// A seed taken from the clock, in microseconds.
export function clockSeed() {
    return BigInt(Math.round((performance.timeOrigin + performance.now()) * 1000)).toString();
}

// The rules of the table by name.
function ruleOf(table, name) {
    return table.settings.find((rule) => rule.name === name);
}

function shown(text) {
    return JSON.stringify(String(text).slice(0, 40));
}

// A whole number within low and high read from text: the nearest one, with a note when the
// text was not one or lay outside. Absent text gives fallback without a note.
function readWhole(text, label, low, high, fallback, notes) {
    if (text === null || text === undefined || text === "") return fallback;
    const number = /^\s*[+-]?\d+(\.\d*)?\s*$/.test(text) ? Math.round(Number(text)) : NaN;
    if (!Number.isFinite(number)) {
        notes.push(`${label}: ${shown(text)} is not a number; ${fallback} is used.`);
        return fallback;
    }
    const held = Math.min(high, Math.max(low, number));
    if (held !== number) {
        notes.push(`${label}: ${shown(text)} is out of range (${low} to ${high}); ${held} is used.`);
    } else if (number !== Number(text)) {
        notes.push(`${label}: ${shown(text)} is not a whole number; ${held} is used.`);
    }
    return held;
}

function readSeed(text, notes) {
    if (text === null || text === undefined || text === "") return null;
    const trimmed = text.trim();
    if (!/^\d+$/.test(trimmed)) {
        notes.push(`seed: ${shown(text)} is not a number; a new seed is taken from the clock.`);
        return null;
    }
    const seed = BigInt(trimmed);
    if (seed > largestSeed) {
        notes.push(`seed: ${shown(text)} is out of range (0 to ${largestSeed}); ${largestSeed} is used.`);
        return largestSeed.toString();
    }
    return seed.toString();
}

function readSwitch(text, label, notes) {
    if (text === null || text === undefined) return false;
    const value = text.trim().toLowerCase();
    if (["", "1", "true", "on", "yes"].includes(value)) return true;
    if (["0", "false", "off", "no"].includes(value)) return false;
    notes.push(`${label}: ${shown(text)} is neither on nor off; it is off.`);
    return false;
}

// The nearest multiple of step from step up to the largest side.
function nearestMultiple(side, step) {
    const multiple = Math.max(1, Math.round(side / step)) * step;
    return multiple > largestSide ? Math.floor(largestSide / step) * step : multiple;
}

function readRegion(text, settings, notes) {
    if (text === null || text === undefined || text.trim() === "") return null;
    const parts = text.split(",");
    if (parts.length !== 4 || parts.some((part) => !/^\s*\d+\s*$/.test(part))) {
        notes.push(`region: ${shown(text)} is not four whole numbers X,Y,W,H; the whole picture is painted.`);
        return null;
    }
    const [left, top, width, height] = parts.map((part, index) => readWhole(part.trim(),
        `region ${"XYWH"[index]}`, index < 2 ? 0 : 1, largestSide, 0, notes));
    const region = { left, top, width, height };
    if (!settings.tileable) {
        // A plain picture's region lies inside it.
        region.width = Math.min(region.width, settings.width);
        region.height = Math.min(region.height, settings.height);
        region.left = Math.min(region.left, settings.width - region.width);
        region.top = Math.min(region.top, settings.height - region.height);
        if (region.left !== left || region.top !== top || region.width !== width ||
            region.height !== height) {
            notes.push(`region: ${left},${top},${width},${height} does not lie inside the ` +
                `${settings.width} x ${settings.height} picture; ` +
                `${region.left},${region.top},${region.width},${region.height} is used ` +
                "(a tileable picture may be shown repeated).");
        }
    }
    return region;
}

// The settings from named texts (an address's parameters, or the page's fields): get(name)
// gives the text or null. Returns {settings, notes}; settings.seed is null where none was given.
export function readSettings(get, table) {
    const notes = [];
    const settings = {};
    for (const name of ["step", "seeds"]) {
        const rule = ruleOf(table, name);
        settings[name] = readWhole(get(name), name, rule.minimum, rule.maximum, rule.initial, notes);
    }
    const rgb = get("rgb");
    const channels = rgb === null ? [] : rgb.split(",");
    if (rgb !== null && channels.length !== 3) {
        notes.push(`rgb: ${shown(rgb)} is not three settings R,G,B; the first values are used.`);
    }
    channelNames.forEach((name, index) => {
        const rule = ruleOf(table, name);
        const text = channels.length === 3 ? channels[index] : null;
        settings[name] = readWhole(text, `rgb ${name.toUpperCase()}`, rule.minimum, rule.maximum,
            rule.initial, notes);
    });
    settings.width = readWhole(get("width"), "width", 1, largestSide, table.pictureWidth, notes);
    settings.height = readWhole(get("height"), "height", 1, largestSide, table.pictureHeight, notes);
    settings.seed = readSeed(get("seed"), notes);
    settings.tileable = readSwitch(get("tileable"), "tileable", notes);
    if (settings.tileable) {
        const width = nearestMultiple(settings.width, settings.step);
        const height = nearestMultiple(settings.height, settings.step);
        if (width !== settings.width || height !== settings.height) {
            notes.push(`tileable: the width and height (${settings.width} x ${settings.height}) ` +
                `must be multiples of the step ${settings.step}; ${width} x ${height} is used.`);
            settings.width = width;
            settings.height = height;
        }
    }
    settings.region = readRegion(get("region"), settings, notes);
    return { settings, notes };
}

// The settings from an address's query ("?step=1&seeds=99...").
export function readAddress(search, table) {
    const parameters = new URLSearchParams(search);
    const known = new Set(["width", "height", "step", "seeds", "rgb", "seed", "tileable", "region"]);
    const result = readSettings((name) => parameters.get(name), table);
    for (const name of parameters.keys()) {
        if (!known.has(name)) result.notes.push(`${shown(name)} is no setting of this page; it is ignored.`);
    }
    return result;
}

// A region as the address and the renderer write it: X,Y,W,H.
export function regionText(region) {
    return `${region.left},${region.top},${region.width},${region.height}`;
}

// The query of an address that paints the same picture.
export function addressOf(settings) {
    const parameters = new URLSearchParams();
    parameters.set("width", settings.width);
    parameters.set("height", settings.height);
    parameters.set("step", settings.step);
    parameters.set("seeds", settings.seeds);
    parameters.set("rgb", `${settings.r},${settings.g},${settings.b}`);
    parameters.set("seed", settings.seed);
    if (settings.tileable) parameters.set("tileable", "1");
    if (settings.region) parameters.set("region", regionText(settings.region));
    return "?" + parameters.toString().replaceAll("%2C", ",");
}

// The renderer's command line that writes the same picture to a file.
export function commandLine(settings) {
    const words = ["dappleorb-render", "--width", settings.width, "--height", settings.height,
        "--step", settings.step, "--seeds", settings.seeds,
        "--rgb", `${settings.r},${settings.g},${settings.b}`, "--seed", settings.seed];
    if (settings.tileable) words.push("--tileable");
    if (settings.region) words.push("--region", regionText(settings.region));
    words.push("-o", "dappleorb.bmp");
    return words.join(" ");
}

// The part of the picture a Draw paints: the region, or all of it.
export function paintedPart(settings) {
    return settings.region ??
        { left: 0, top: 0, width: settings.width, height: settings.height };
}

// Why the page cannot paint the picture at once, or null.
export function sizeProblem(settings) {
    const { width, height } = paintedPart(settings);
    if (width > largestCanvasSide || height > largestCanvasSide ||
        width * height > largestCanvasPixels) {
        return `A ${width} x ${height} picture is more than this page can paint at once ` +
            `(at most ${largestCanvasSide} pixels a side and ` +
            `${largestCanvasPixels.toLocaleString("en")} pixels in all). ` +
            "Paint a region of it here, or the whole with the command line below.";
    }
    return null;
}

// What the painters take: the settings with the region spelled out.
export function jobOf(settings) {
    const part = paintedPart(settings);
    return {
        width: settings.width, height: settings.height, step: settings.step,
        seeds: settings.seeds, r: settings.r, g: settings.g, b: settings.b,
        seed: settings.seed, tileable: settings.tileable,
        regionLeft: part.left, regionTop: part.top,
        regionWidth: part.width, regionHeight: part.height,
    };
}
