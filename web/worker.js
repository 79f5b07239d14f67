// One painter of the page: an instance of the core of its own, on this worker's one thread.
// Messages in: {type: "start", module} once, with the compiled WebAssembly module; then
// {type: "rows", id, job, top, bottom, into} for rows of a picture's region (into, where given,
// a buffer to write them to, at least as large as they are), and
// {type: "bitmap", id, width, height, pixels} for the bitmap file of a picture, and
// {type: "settings", id} for the window's settings table as JSON text.
// Messages out: {type: "ready"}, then for each request {id, pixels}, {id, file} or
// {id, settings}, or
// {id, error} with a plain message.
"use strict";

importScripts("dappleorb.js");

let core = null;
let scratch = { address: 0, size: 0 };
const pending = [];

// Memory of at least size bytes inside the instance, kept for the next request.
function scratchOf(size) {
    if (scratch.size < size) {
        if (scratch.address) core._dappleorb_release(scratch.address);
        scratch = { address: core._dappleorb_allocate(size), size };
        if (!scratch.address) {
            scratch = { address: 0, size: 0 };
            throw new RangeError("out of memory");
        }
    }
    return scratch.address;
}

function failure() {
    return core.UTF8ToString(core._dappleorb_error());
}

function paintRows({ job, top, bottom, into }) {
    const count = job.regionWidth * (bottom - top);
    const out = scratchOf(count * 4);
    const seed = BigInt(job.seed);
    const ok = core._dappleorb_paint_rows(
        job.width, job.height, job.step, job.seeds, job.r, job.g, job.b,
        Number(seed & 0xFFFFFFFFn), Number(seed >> 32n), job.tileable ? 1 : 0,
        job.regionLeft, job.regionTop, job.regionWidth, job.regionHeight, top, bottom, out);
    if (!ok) throw new Error(failure());
    // The instance's memory may have grown during the paint: read it through a fresh view.
    const pixels = into && into.byteLength >= count * 4 ? into : new ArrayBuffer(count * 4);
    new Uint8Array(pixels, 0, count * 4).set(core.HEAPU8.subarray(out, out + count * 4));
    return pixels;
}

function bitmapFile({ width, height, pixels }) {
    const bytes = new Uint8Array(pixels);
    const at = scratchOf(bytes.length);
    core.HEAPU8.set(bytes, at);
    const file = core._dappleorb_bitmap_file(at, width, height);
    if (!file) throw new Error(failure());
    return core.HEAPU8.slice(file, file + core._dappleorb_file_size()).buffer;
}

function answer(request) {
    try {
        if (request.type === "rows") {
            const pixels = paintRows(request);
            postMessage({ id: request.id, pixels }, [pixels]);
        } else if (request.type === "settings") {
            postMessage({ id: request.id, settings: core.UTF8ToString(core._dappleorb_settings()) });
        } else if (request.type === "bitmap") {
            const file = bitmapFile(request);
            postMessage({ id: request.id, file }, [file]);
        }
    } catch (error) {
        const message = error instanceof RangeError || /memory/i.test(String(error.message))
            ? "out of memory" : String(error.message || error);
        postMessage({ id: request.id, error: message });
    }
}

onmessage = (event) => {
    const request = event.data;
    if (request.type === "start") {
        createDappleorb({
            instantiateWasm(imports, receive) {
                WebAssembly.instantiate(request.module, imports)
                    .then((instance) => receive(instance, request.module));
                return {};
            },
        }).then((instance) => {
            core = instance;
            postMessage({ type: "ready" });
            for (const waiting of pending.splice(0)) answer(waiting);
        }, (error) => postMessage({ type: "failed", error: String(error) }));
        return;
    }
    if (core) answer(request);
    else pending.push(request);
};
