// The page's settings: the window's five (from the core's table) and those beyond the window
// (picture size, seed, tileable, region). They are read from the page's address, or from the
// page's fields, into the nearest valid settings with a plain note for every value that had to
// change, and written back into an address and into the renderer's command line. The notes are
// Russian, as the window's texts; the names of the address's parameters stay as they are.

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

// The settings as the notes name them: the page's word (for the window's settings, their
// caption), then the address's parameter.
const fieldWords = {
    rgb: "Цвет", width: "Ширина", height: "Высота", seed: "Зерно", tileable: "Бесшовный",
    region: "Область",
};
function labelOf(name, table) {
    const rule = ruleOf(table, name);
    const word = rule ? rule.caption.replace(/:\s*$/, "") : fieldWords[name];
    return `${word} (${name})`;
}

// The characters that reorder the text around them (marks, embeddings, overrides, isolates).
const directionControls = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;

// A text from the address or a field, quoted for a note: shortened, and with its direction
// controls written out, so that it cannot reorder the note around it.
export function shown(text) {
    return JSON.stringify(String(text).slice(0, 40)).replace(directionControls,
        (control) => `\\u${control.charCodeAt(0).toString(16).toUpperCase().padStart(4, "0")}`);
}

// A whole number within low and high read from text: the nearest one, with a note when the
// text was not one or lay outside. Absent text gives fallback without a note; so does a text
// that is not a number, with a note.
function readWhole(text, label, low, high, fallback, notes) {
    if (text === null || text === undefined || text === "") return fallback;
    const number = /^\s*[+-]?\d+(\.\d*)?\s*$/.test(text) ? Math.round(Number(text)) : NaN;
    if (!Number.isFinite(number)) {
        notes.push(`${label}: ${shown(text)} — не число; взято ${fallback}.`);
        return fallback;
    }
    const held = Math.min(high, Math.max(low, number));
    if (held !== number) {
        notes.push(`${label}: ${shown(text)} вне диапазона (от ${low} до ${high}); взято ${held}.`);
    } else if (number !== Number(text)) {
        notes.push(`${label}: ${shown(text)} — не целое число; взято ${held}.`);
    }
    return held;
}

// The seed, or null for one from the clock; a text that is not a number gives fallback.
function readSeed(text, fallback, notes) {
    if (text === null || text === undefined || text === "") return null;
    const trimmed = text.trim();
    if (!/^\d+$/.test(trimmed)) {
        notes.push(`${fieldWords.seed} (seed): ${shown(text)} — не число; ` +
            (fallback === null ? "новое зерно взято от часов." : `оставлено зерно ${fallback}.`));
        return fallback;
    }
    const seed = BigInt(trimmed);
    if (seed > largestSeed) {
        notes.push(`${fieldWords.seed} (seed): ${shown(text)} вне диапазона ` +
            `(от 0 до ${largestSeed}); взято ${largestSeed}.`);
        return largestSeed.toString();
    }
    return seed.toString();
}

function readSwitch(text, label, notes) {
    if (text === null || text === undefined) return false;
    const value = text.trim().toLowerCase();
    if (["", "1", "true", "on", "yes"].includes(value)) return true;
    if (["0", "false", "off", "no"].includes(value)) return false;
    notes.push(`${label}: ${shown(text)} — ни «вкл.», ни «выкл.»; выключено.`);
    return false;
}

// The nearest multiple of step from step up to the largest side.
function nearestMultiple(side, step) {
    const multiple = Math.max(1, Math.round(side / step)) * step;
    return multiple > largestSide ? Math.floor(largestSide / step) * step : multiple;
}

function readRegion(text, fallback, settings, notes) {
    if (text === null || text === undefined || text.trim() === "") return null;
    const parts = text.split(",");
    if (parts.length !== 4 || parts.some((part) => !/^\s*\d+\s*$/.test(part))) {
        notes.push(`${fieldWords.region} (region): ${shown(text)} — ` +
            "не четыре целых числа X,Y,W,H; " +
            (fallback ? `оставлена область ${regionText(fallback)}.` : "рисуется весь рисунок."));
        return fallback ? readRegion(regionText(fallback), null, settings, notes) : null;
    }
    const [left, top, width, height] = parts.map((part, index) => readWhole(part.trim(),
        `${fieldWords.region} (region) ${"XYWH"[index]}`, index < 2 ? 0 : 1, largestSide, 0,
        notes));
    const region = { left, top, width, height };
    if (!settings.tileable) {
        // A plain picture's region lies inside it.
        region.width = Math.min(region.width, settings.width);
        region.height = Math.min(region.height, settings.height);
        region.left = Math.min(region.left, settings.width - region.width);
        region.top = Math.min(region.top, settings.height - region.height);
        if (region.left !== left || region.top !== top || region.width !== width ||
            region.height !== height) {
            notes.push(`${fieldWords.region} (region) ${left},${top},${width},${height} ` +
                "не лежит внутри рисунка " +
                `${settings.width} x ${settings.height}; взято ` +
                `${region.left},${region.top},${region.width},${region.height} ` +
                "(бесшовный рисунок может повторяться).");
        }
    }
    return region;
}

// The settings from named texts (an address's parameters, or the page's fields): get(name)
// gives the text or null. A text that is not a number gives the setting of previous (the page's
// last good settings) where given, otherwise the first one. Returns {settings, notes};
// settings.seed is null where none was given.
export function readSettings(get, table, previous = null) {
    const notes = [];
    const settings = {};
    const fallback = (name, first) => (previous ? previous[name] : first);
    for (const name of ["step", "seeds"]) {
        const rule = ruleOf(table, name);
        settings[name] = readWhole(get(name), labelOf(name, table), rule.minimum, rule.maximum,
            fallback(name, rule.initial), notes);
    }
    const rgb = get("rgb");
    const channels = rgb === null ? [] : rgb.split(",");
    if (rgb !== null && channels.length !== 3) {
        notes.push(`${labelOf("rgb", table)}: ${shown(rgb)} — не три настройки R,G,B; ` +
            "взяты начальные.");
    }
    channelNames.forEach((name, index) => {
        const rule = ruleOf(table, name);
        const text = channels.length === 3 ? channels[index] : null;
        settings[name] = readWhole(text, `${name.toUpperCase()} (rgb)`, rule.minimum, rule.maximum,
            fallback(name, rule.initial), notes);
    });
    settings.width = readWhole(get("width"), labelOf("width", table), 1, largestSide,
        fallback("width", table.pictureWidth), notes);
    settings.height = readWhole(get("height"), labelOf("height", table), 1, largestSide,
        fallback("height", table.pictureHeight), notes);
    settings.seed = readSeed(get("seed"), fallback("seed", null), notes);
    settings.tileable = readSwitch(get("tileable"), labelOf("tileable", table), notes);
    if (settings.tileable) {
        const width = nearestMultiple(settings.width, settings.step);
        const height = nearestMultiple(settings.height, settings.step);
        if (width !== settings.width || height !== settings.height) {
            notes.push(`${labelOf("tileable", table)}: ширина и высота ` +
                `(${settings.width} x ${settings.height}) ` +
                `должны быть кратны шагу ${settings.step}; взято ${width} x ${height}.`);
            settings.width = width;
            settings.height = height;
        }
    }
    settings.region = readRegion(get("region"), fallback("region", null), settings, notes);
    return { settings, notes };
}

// The settings from an address's query ("?step=1&seeds=99...").
export function readAddress(search, table) {
    const parameters = new URLSearchParams(search);
    const known = new Set(["width", "height", "step", "seeds", "rgb", "seed", "tileable", "region"]);
    const result = readSettings((name) => parameters.get(name), table);
    for (const name of parameters.keys()) {
        if (!known.has(name)) {
            result.notes.push(`${shown(name)} — не настройка этой страницы; пропущено.`);
        }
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
    const { width, height } = paintedPart(settings);
    words.push("-o", bitmapHolds(width, height) ? "dappleorb.bmp" : "dappleorb.png");
    return words.join(" ");
}

// Whether a bitmap file at depth 32 can hold a width x height picture: its size fields have
// 32 bits, and the file is its headers and 4 bytes a pixel.
export function bitmapHolds(width, height) {
    return 54 + 4 * width * height <= 0xFFFFFFFF;
}

// The same settings, as a Draw of them paints the same picture.
export function sameSettings(one, other) {
    return addressOf(one) === addressOf(other);
}

// What the picture shows, as its name for those who cannot see it.
export function pictureName(settings) {
    const { width, height } = paintedPart(settings);
    return `Рисунок ${width} × ${height}: шаг ${settings.step}, кол-во ${settings.seeds}, ` +
        `R ${settings.r}, G ${settings.g}, B ${settings.b}, зерно ${settings.seed}` +
        (settings.tileable ? ", бесшовный" : "") +
        (settings.region ? `, область ${regionText(settings.region)} рисунка ` +
            `${settings.width} × ${settings.height}` : "");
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
        const side = Math.min(1024, width, height);
        return `Рисунок ${width} x ${height} больше, чем эта страница рисует за раз ` +
            `(не больше ${largestCanvasSide} пикселей по стороне и ` +
            `${largestCanvasPixels.toLocaleString("ru")} пикселей всего). ` +
            `Нарисуйте здесь его часть (например, область 0,0,${side},${side}) ` +
            "или весь рисунок командой ниже" +
            (bitmapHolds(width, height) ? "." : ": такой рисунок не помещается в файл .bmp, " +
                "и команда пишет PNG.");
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
