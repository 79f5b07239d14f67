// The page: the window's column (its five settings, Draw, Save and the progress bar) with the
// picture area, and beside it the settings beyond the window. The painting happens in the
// workers (painter.js); this thread only keeps the settings, the address and the canvas.
import { PainterPool } from "./painter.js";
import {
    addressOf, clockSeed, commandLine, jobOf, paintedPart, pictureName, readAddress, readSettings,
    regionText, sameSettings, sizeProblem,
} from "./settings.js";

const byId = (id) => document.getElementById(id);
const barNames = ["step", "seeds", "r", "g", "b"];
const fieldNames = ["width", "height", "seed", "region"];
// Every control, in the order Tab goes round them: the window's column first, as in the window.
const roundOrder = ["step", "seeds", "draw", "save", "r", "g", "b", "width", "height", "seed",
    "newSeed", "tileable", "region", "png", "view", "pictureArea", "copyLink", "copyCommand"];

let pool = null;
let table = null;
// The settings the bars and fields show: those of the next Draw.
let settings = null;
// The picture of the last Draw, as the canvas shows it: {width, height, bands, settings}.
let picture = null;
// The settings of the Draw under way, or null; and whether a Draw was clicked meanwhile.
let painting = null;
let drawQueued = false;

function say(lines) {
    byId("notice").textContent = lines.join("\n");
}

function alarm(text) {
    const box = byId("alert");
    if (box.textContent === text) return;
    box.textContent = text;
    box.hidden = !text;
}

// The settings that the address and the command line describe: those of the picture on screen,
// or before the first picture those of the next Draw.
function described() {
    return picture?.settings ?? painting ?? settings;
}

// The address and the command line of the picture on screen, and whether the settings shown
// differ from it.
function showDescription() {
    const shown = described();
    const command = byId("command");
    const line = commandLine(shown);
    // Each word in a box of its own, so that the line breaks only at its spaces (a browser
    // would also break after the hyphens of an option).
    if (command.textContent !== line) {
        command.replaceChildren(...line.split(" ").flatMap((word, index) => {
            const box = document.createElement("span");
            box.className = "word";
            box.textContent = word;
            return index ? [" ", box] : [box];
        }));
    }
    const pending = sameSettings(shown, settings) ? "no" : "yes";
    if (document.body.dataset.pending !== pending) {
        byId("pending").hidden = pending === "no";
        document.body.dataset.pending = pending;
    }
    const address = addressOf(shown);
    if (location.search === address) return;
    try {
        history.replaceState(null, "", address + location.hash);
    } catch {
        // Browsers limit how often a page may change its address (a dragged bar changes it
        // at every step); the next change writes it.
    }
}

// The readouts and fields from the settings.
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
    showDescription();
}

// The settings read again from the bars and fields, to the nearest valid ones; a field that
// holds no number keeps its last good value.
function takeFields() {
    const texts = { rgb: `${byId("r").value},${byId("g").value},${byId("b").value}` };
    for (const name of ["step", "seeds", ...fieldNames]) texts[name] = byId(name).value;
    texts.tileable = byId("tileable").checked ? "1" : "0";
    const result = readSettings((name) => texts[name] ?? null, table, settings);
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

// The controls Tab goes round now: the picture area only while it scrolls.
function roundNow() {
    const area = byId("pictureArea");
    const scrolls = area.scrollWidth > area.clientWidth || area.scrollHeight > area.clientHeight;
    return roundOrder.map(byId).filter((control) =>
        (control.id === "pictureArea" ? scrolls : !control.disabled));
}

// Tab and Shift+Tab go round the page's controls, the window's column first, as the focus goes
// round the window's column.
function tabRound(event) {
    if (event.key !== "Tab") return;
    const controls = roundNow();
    if (!controls.length) return;
    const at = controls.indexOf(document.activeElement);
    const step = event.shiftKey ? -1 : 1;
    const next = at < 0 ? (event.shiftKey ? controls.length - 1 : 0)
        : (at + step + controls.length) % controls.length;
    event.preventDefault();
    controls[next].focus();
}

// The picture at its own proportions: fitted into the area (scaled up or down alike), or at
// one picture pixel to a CSS pixel, the area scrolling where it is larger.
function placePicture() {
    const canvas = byId("picture");
    const area = byId("pictureArea");
    const actual = byId("view").getAttribute("aria-pressed") === "true";
    const scale = actual ? 1 : Math.min(area.clientWidth / canvas.width,
        area.clientHeight / canvas.height);
    canvas.style.width = `${canvas.width * scale}px`;
    canvas.style.height = `${canvas.height * scale}px`;
    // Blocks scaled up stay sharp squares; a picture scaled down is smoothed.
    canvas.classList.toggle("enlarged", scale > 1);
    area.classList.toggle("actual", actual);
}

function sizeCanvas(canvas, width, height) {
    const resized = canvas.width !== width || canvas.height !== height || canvas.hidden;
    canvas.width = width;
    canvas.height = height;
    if (resized) placePicture();
}

function showPicture(canvas, { width, height, bands }) {
    sizeCanvas(canvas, width, height);
    const context = canvas.getContext("2d");
    for (const { top, bottom, pixels } of bands) {
        context.putImageData(new ImageData(pixels, width, bottom - top), 0, top);
    }
}

// One Draw of the settings shown. A Draw clicked while one is under way runs after it, with the
// settings shown then, as the window's queue would run it.
async function draw() {
    if (painting) {
        drawQueued = true;
        document.body.dataset.queued = "yes";
        return;
    }
    const problem = sizeProblem(settings);
    if (problem) {
        say([problem]);
        document.body.dataset.state = "refused";
        return;
    }
    painting = settings;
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
                    sizeCanvas(canvas, job.regionWidth, job.regionHeight);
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
        picture = { width: job.regionWidth, height: job.regionHeight, bands, settings: painting };
        canvas.setAttribute("aria-label", pictureName(painting));
        alarm("");
        document.body.dataset.state = "painted";
    } catch (error) {
        if (sized && picture) showPicture(canvas, picture);
        else if (sized) canvas.hidden = true;
        // The workers say "out of memory" for every way memory ran out.
        const reason = error.message === "out of memory" ? "не хватило памяти" : error.message;
        alarm(`Рисунок не удалось нарисовать: ${reason}.`);
        document.body.dataset.state = "failed";
    } finally {
        painting = null;
        showDescription();
    }
    if (drawQueued) {
        drawQueued = false;
        document.body.dataset.queued = "no";
        await draw();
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
// there is nothing to write, and the page says so.
function nothingToSave() {
    if (picture) return false;
    say(["Рисунка ещё нет: сначала нажмите «Рисовать»."]);
    return true;
}

async function save() {
    if (nothingToSave()) return;
    try {
        const file = await pool.bitmap(picture.width, picture.height, picture.bands);
        download(new Blob([file], { type: "image/bmp" }), "dappleorb.bmp");
    } catch (error) {
        alarm(`Файл BMP не удалось сделать: ${error.message}.`);
    }
}

function savePng() {
    if (nothingToSave()) return;
    byId("picture").toBlob((blob) => {
        if (blob) download(blob, "dappleorb.png");
        else alarm("Браузер не смог сделать файл PNG.");
    }, "image/png");
}

async function copy(text, done) {
    try {
        await navigator.clipboard.writeText(text);
        say([done]);
    } catch (error) {
        alarm(`Браузер не дал скопировать: ${error.message}.`);
    }
}

function switchView() {
    const button = byId("view");
    const actual = button.getAttribute("aria-pressed") !== "true";
    button.setAttribute("aria-pressed", String(actual));
    placePicture();
}

function listen() {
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
    byId("view").addEventListener("click", switchView);
    byId("copyLink").addEventListener("click", () =>
        copy(new URL(addressOf(described()), location.href).href, "Ссылка скопирована."));
    byId("copyCommand").addEventListener("click", () =>
        copy(commandLine(described()), "Команда скопирована."));
    document.addEventListener("keydown", tabRound);
    // Enter in a field takes its value (the change event), never submits the form.
    byId("more").addEventListener("submit", (event) => event.preventDefault());
    new ResizeObserver(placePicture).observe(byId("pictureArea"));
}

// Why the page cannot paint here, in the browser's words, or an empty text.
async function startPainters() {
    try {
        pool = await PainterPool.start(Math.max(1, Math.min(navigator.hardwareConcurrency || 4, 16)));
        table = await pool.settings();
        return "";
    } catch (error) {
        return error.message || String(error);
    }
}

async function start() {
    const failure = await startPainters();
    if (failure) {
        alarm(`Страница не смогла запустить свои рисовальщики: ${failure}.`);
        document.body.dataset.state = "failed";
        return;
    }
    listen();
    const result = readAddress(location.search, table);
    const linked = result.settings.seed !== null;
    result.settings.seed ??= clockSeed();
    settings = result.settings;
    say(result.notes);
    show();
    for (const control of document.querySelectorAll("button[disabled], input[disabled]")) {
        control.disabled = false;
    }
    byId("step").focus();
    document.body.dataset.state = "ready";
    // Once visited, the page works with no server and no network (service-worker.js). A
    // browser that refuses the worker still has the page as it is.
    if (location.protocol !== "file:") {
        navigator.serviceWorker?.register("service-worker.js").catch(() => {});
    }
    // A link that names a seed paints its picture at once.
    if (linked) await draw();
}

start();
