// The page's painters: a set of workers, each with an instance of the core of its own, that
// paint a picture in bands of rows and join them. Nothing is shared between them but messages,
// so the page needs no special server headers; the picture never depends on their number.

// Where each worker has fewer pixels than this to paint, a picture goes out in one band per
// worker; otherwise in four per worker, so that a worker that finishes early takes another and
// the bar moves.
const smallShare = 1 << 21;

// The most buffers of pixels kept for reuse.
const sparesKept = 64;

// The smallest module that uses WebAssembly's 128-bit SIMD, which the core's kernel needs.
const simdProbe = new Uint8Array([0, 0x61, 0x73, 0x6D, 1, 0, 0, 0, 1, 5, 1, 0x60, 0, 1, 0x7B,
    3, 2, 1, 0, 0x0A, 8, 1, 6, 0, 0x41, 0, 0xFD, 0x0F, 0x0B]);

// Why the worker script at name did not start: a worker's failure to load comes without a
// message, the server's answer to the same request has one.
async function workerFailure(name, event) {
    if (event.message) return event.message;
    try {
        const response = await fetch(name, { cache: "no-store" });
        return response.ok ? `${name} не запустился`
            : `${name}: сервер ответил ${response.status} ${response.statusText}`.trim();
    } catch (error) {
        return `${name}: ${error.message}`;
    }
}

export class PainterPool {
    // count workers, all started from one compilation of the module.
    static async start(count) {
        if (typeof WebAssembly !== "object") {
            throw new Error("этот браузер не исполняет WebAssembly");
        }
        if (!WebAssembly.validate(simdProbe)) {
            throw new Error("этот браузер не исполняет 128-битные команды SIMD WebAssembly, " +
                "нужные ядру; нужна более новая версия браузера");
        }
        const response = await fetch("dappleorb.wasm");
        if (!response.ok) {
            throw new Error(
                `dappleorb.wasm: сервер ответил ${response.status} ${response.statusText}`.trim());
        }
        const module = await WebAssembly.compile(await response.arrayBuffer());
        const workers = [];
        try {
            await Promise.all(Array.from({ length: count }, () => new Promise((resolve, reject) => {
                const worker = new Worker("worker.js");
                workers.push(worker);
                worker.onmessage = (event) => {
                    if (event.data.type === "ready") resolve(worker);
                    else reject(new Error(event.data.error));
                };
                worker.onerror = (event) => {
                    event.preventDefault();
                    workerFailure("worker.js", event).then((reason) => reject(new Error(reason)));
                };
                worker.postMessage({ type: "start", module });
            })));
        } catch (error) {
            for (const worker of workers) worker.terminate();
            throw error;
        }
        return new PainterPool(workers);
    }

    constructor(workers) {
        this.workers = workers;
        this.nextId = 1;
        this.waiting = new Map();
        // Buffers of pictures no longer shown, for the workers to paint the next bands into: a
        // fresh buffer costs the browser as much again as the copy out of the worker's memory.
        this.spares = [];
        for (const worker of workers) {
            worker.onmessage = (event) => {
                const { id } = event.data;
                const settle = this.waiting.get(id);
                this.waiting.delete(id);
                if (settle) settle(event.data);
            };
        }
    }

    get size() {
        return this.workers.length;
    }

    ask(worker, message, transfer = []) {
        const id = this.nextId++;
        return new Promise((resolve, reject) => {
            this.waiting.set(id, (reply) => {
                if (reply.error) reject(new Error(reply.error));
                else resolve(reply);
            });
            worker.postMessage({ ...message, id }, transfer);
        });
    }

    // The window's settings table, as the core holds it.
    async settings() {
        const reply = await this.ask(this.workers[0], { type: "settings" });
        return JSON.parse(reply.settings);
    }

    // The bands of the region's rows: whole block rows of the picture each, so that no block
    // row is measured twice, about the same height, at least one per worker where there are
    // enough rows.
    bands(job) {
        const rows = job.regionHeight;
        const perWorker = (job.regionWidth * rows) / this.size < smallShare ? 1 : 4;
        const wanted = Math.max(1, Math.min(rows, this.size * perWorker));
        const height = Math.ceil(rows / wanted);
        const bands = [];
        for (let top = 0; top < rows;) {
            // The next block row's top at or after top + height, in the region's rows.
            const picturesRow = job.regionTop + top + height;
            const aligned = Math.ceil(picturesRow / job.step) * job.step - job.regionTop;
            const bottom = Math.min(rows, Math.max(top + 1, aligned));
            bands.push([top, bottom]);
            top = bottom;
        }
        return bands;
    }

    // Hands the pixels of bands from paint back for later bands; the bands must not be used
    // afterwards.
    release(bands) {
        for (const { pixels } of bands) {
            if (pixels && pixels.buffer.byteLength > 0) this.spares.push(pixels.buffer);
        }
        this.spares.splice(0, Math.max(0, this.spares.length - sparesKept));
    }

    // The smallest spare buffer that holds bytes without wasting half of it, taken from the
    // spares, or undefined.
    spareFor(bytes) {
        let best = -1;
        this.spares.forEach((buffer, i) => {
            if (buffer.byteLength >= bytes && buffer.byteLength <= 2 * bytes &&
                (best < 0 || buffer.byteLength < this.spares[best].byteLength)) best = i;
        });
        return best < 0 ? undefined : this.spares.splice(best, 1)[0];
    }

    // The job's region as canvas pixels (red, green, blue, alpha bytes), painted band by band
    // on all workers: resolves to the bands, {top, bottom, pixels} in the order of their rows.
    // band(band) and progress(rowsDone, rows) follow the bands as they come in.
    paint(job, { band = () => {}, progress = () => {} } = {}) {
        const bands = this.bands(job).map(([top, bottom]) => ({ top, bottom, pixels: null }));
        const queue = [...bands];
        let rowsDone = 0;
        let failed = false;
        const run = async (worker) => {
            while (queue.length && !failed) {
                const next = queue.shift();
                const bytes = job.regionWidth * (next.bottom - next.top) * 4;
                const into = this.spareFor(bytes);
                const reply = await this.ask(worker,
                    { type: "rows", job, top: next.top, bottom: next.bottom, into },
                    into ? [into] : []);
                next.pixels = new Uint8ClampedArray(reply.pixels, 0, bytes);
                rowsDone += next.bottom - next.top;
                band(next);
                progress(rowsDone, job.regionHeight);
            }
        };
        // Two requests in flight for each worker, so that it starts its next band while the
        // last one travels to the page.
        const runs = [...this.workers.map(run), ...this.workers.map(run)];
        return Promise.all(runs.map((running) => running.catch((error) => {
            failed = true;
            throw error;
        }))).then(() => bands);
    }

    // The bitmap file of a width x height picture in bands of canvas pixels, as Save writes it.
    async bitmap(width, height, bands) {
        const joined = new Uint8Array(width * height * 4);
        for (const { top, pixels } of bands) joined.set(pixels, top * width * 4);
        const reply = await this.ask(this.workers[0], { type: "bitmap", width, height,
            pixels: joined.buffer }, [joined.buffer]);
        return reply.file;
    }
}
