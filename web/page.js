// The page: the window's column (its five settings, Draw, Save and the progress bar) with the
// picture area, and beside it the settings beyond the window. The painting happens in the
// workers (painter.js); this thread only keeps the settings, the address and the canvas.
import { PainterPool } from "./painter.js";
import {
    addressOf, clockSeed, commandLine, jobOf, paintedPart, readAddress, readSettings, regionText,
    sizeProblem,
} from "./settings.js";

const byId = (id) => document.getElementById(id);
const barNames = ["step", "seeds", "r", "g", "b"];
const fieldNames = ["width", "height", "seed", "region"];

let pool = null;
let table = null;
let settings = null;
// The picture of the last Draw, as the canvas shows it: {width, height, bands}.
let picture = null;
let painting = false;

function say(lines) {
    byId("notice").textContent = lines.join("\n");
}

// The readouts, fields, address and command line from the settings.
function show() {
    for (const name of barNames) {
        const rule = table.settings.find((entry) => entry.name === name);
        byId(name).value = settings[name];
        byId(`${name}Readout`).textContent = rule.caption + settings[name];
    }
    const part = paintedPart(settings);
    byId("sizeReadout").textContent = `${part.width}x${part.height}`;
    byId("width").value = settings.width;
    byId("height").value = settings.height;
    byId("seed").value = settings.seed;
    byId("tileable").checked = settings.tileable;
    byId("region").value = settings.region ? regionText(settings.region) : "";
    byId("command").textContent = commandLine(settings);
    try {
        history.replaceState(null, "", addressOf(settings) + location.hash);
    } catch {
        // Browsers limit how often a page may change its address (a dragged bar changes it
        // at every step); the next change writes it.
    }
}

// The settings read again from the bars and fields, to the nearest valid ones.
function takeFields() {
    const texts = { rgb: `${byId("r").value},${byId("g").value},${byId("b").value}` };
    for (const name of ["step", "seeds", ...fieldNames]) texts[name] = byId(name).value;
    texts.tileable = byId("tileable").checked ? "1" : "0";
    const result = readSettings((name) => texts[name] ?? null, table);
    result.settings.seed ??= clockSeed();
    settings = result.settings;
    say(result.notes);
    show();
}

// A bar moved as the window's scroll bars move: Up and Left a line towards the minimum, Down
// and Right a line towards the maximum, Page Up and Page Down a page, Home and End to the ends.
function barKeys(event) {
    const bar = event.currentTarget;
    const rule = table.settings.find((entry) => entry.name === bar.dataset.setting);
    const moves = {
        ArrowUp: -rule.lineStep, ArrowLeft: -rule.lineStep,
        ArrowDown: rule.lineStep, ArrowRight: rule.lineStep,
        PageUp: -rule.pageStep, PageDown: rule.pageStep,
    };
    const position = Number(bar.value);
    let next;
    if (event.key in moves) next = position + moves[event.key];
    else if (event.key === "Home") next = rule.minimum;
    else if (event.key === "End") next = rule.maximum;
    else return;
    event.preventDefault();
    next = Math.min(rule.maximum, Math.max(rule.minimum, next));
    if (next !== position) {
        bar.value = next;
        takeFields();
    }
}

// Tab and Shift+Tab go round the page's controls, as the focus goes round the window's column.
function tabRound(event) {
    if (event.key !== "Tab") return;
    const controls = [...document.querySelectorAll("#column input, #column button, #more input, #more button")];
    const first = controls[0];
    const last = controls[controls.length - 1];
    if (!event.shiftKey && document.activeElement === last) {
        event.preventDefault();
        first.focus();
    } else if (event.shiftKey && document.activeElement === first) {
        event.preventDefault();
        last.focus();
    }
}

function showPicture(canvas, { width, height, bands }) {
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    for (const { top, bottom, pixels } of bands) {
        context.putImageData(new ImageData(pixels, width, bottom - top), 0, top);
    }
}

async function draw() {
    if (painting) return;
    const problem = sizeProblem(settings);
    if (problem) {
        say([problem]);
        document.body.dataset.state = "refused";
        return;
    }
    painting = true;
    document.body.dataset.state = "painting";
    const job = jobOf(settings);
    const bar = byId("progress");
    bar.value = 0;
    // The canvas takes the new size with the first band; a Draw that fails puts the last
    // picture back, so that the canvas always shows what Save writes.
    const canvas = byId("picture");
    const context = canvas.getContext("2d");
    let sized = false;
    try {
        const bands = await pool.paint(job, {
            band: ({ top, bottom, pixels }) => {
                if (!sized) {
                    canvas.width = job.regionWidth;
                    canvas.height = job.regionHeight;
                    sized = true;
                }
                context.putImageData(new ImageData(pixels, job.regionWidth, bottom - top), 0, top);
            },
            progress: (done, rows) => {
                bar.max = rows;
                bar.value = done;
            },
        });
        canvas.hidden = false;
        if (picture) pool.release(picture.bands);
        picture = { width: job.regionWidth, height: job.regionHeight, bands };
        document.body.dataset.state = "painted";
    } catch (error) {
        if (sized && picture) showPicture(canvas, picture);
        else if (sized) canvas.hidden = true;
        say([`The picture could not be painted: ${error.message}.`]);
        document.body.dataset.state = "failed";
    } finally {
        painting = false;
    }
}

function download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// Save writes the picture of the last Draw as the window's Save does; before the first Draw
// there is nothing to write.
async function save() {
    if (!picture) return;
    try {
        const file = await pool.bitmap(picture.width, picture.height, picture.bands);
        download(new Blob([file], { type: "image/bmp" }), "dappleorb.bmp");
    } catch (error) {
        say([`The bitmap could not be made: ${error.message}.`]);
    }
}

function savePng() {
    if (!picture) return;
    byId("picture").toBlob((blob) => {
        if (blob) download(blob, "dappleorb.png");
        else say(["The browser could not make the PNG file."]);
    }, "image/png");
}

async function start() {
    try {
        pool = await PainterPool.start(Math.max(1, Math.min(navigator.hardwareConcurrency || 4, 16)));
        table = await pool.settings();
    } catch (error) {
        say([`The page could not start its painters: ${error.message}.`]);
        document.body.dataset.state = "failed";
        return;
    }
    for (const name of barNames) {
        const rule = table.settings.find((entry) => entry.name === name);
        const bar = byId(name);
        bar.min = rule.minimum;
        bar.max = rule.maximum;
        bar.step = 1;
        bar.addEventListener("keydown", barKeys);
        bar.addEventListener("input", takeFields);
    }
    for (const name of fieldNames) byId(name).addEventListener("change", takeFields);
    byId("tileable").addEventListener("change", takeFields);
    byId("newSeed").addEventListener("click", () => {
        byId("seed").value = clockSeed();
        takeFields();
    });
    byId("draw").addEventListener("click", draw);
    byId("save").addEventListener("click", save);
    byId("png").addEventListener("click", savePng);
    document.addEventListener("keydown", tabRound);
    // Enter in a field takes its value (the change event), never submits the form.
    byId("more").addEventListener("submit", (event) => event.preventDefault());

    const result = readAddress(location.search, table);
    const linked = result.settings.seed !== null;
    result.settings.seed ??= clockSeed();
    settings = result.settings;
    say(result.notes);
    show();
    byId("step").focus();
    document.body.dataset.state = "ready";
    // A link that names a seed paints its picture at once.
    if (linked) await draw();
}

start();
