// The painters of the page without the page: a picture painted in bands on a chosen number of
// workers and joined, timed from the request to the joined pixels.
import { PainterPool } from "./painter.js";

const workers = Number(new URLSearchParams(location.search).get("workers")) || 1;
const pool = await PainterPool.start(workers);

window.measure = async (job, repetitions) => {
    // Warm: the browser compiles the module's busiest functions again, optimised, once they
    // have run a while.
    // The page hands the last picture's pixels back once the next one is painted.
    let last = [];
    const paint = async () => {
        const bands = await pool.paint(job);
        pool.release(last);
        last = bands;
    };
    for (let i = 0; i < 3; ++i) await paint();
    const times = [];
    for (let i = 0; i < repetitions; ++i) {
        const start = performance.now();
        await paint();
        times.push(performance.now() - start);
    }
    return times;
};
document.body.dataset.state = "ready";
