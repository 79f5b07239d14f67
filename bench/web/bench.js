// The painters of the page without the page: a picture painted in bands on a chosen number of
// workers and joined, timed from the request to the joined pixels.
import { PainterPool } from "./painter.js";

const workers = Number(new URLSearchParams(location.search).get("workers")) || 1;
const pool = await PainterPool.start(workers);

window.measure = async (job, repetitions) => {
    // Warm: the browser compiles the module's busiest functions again, optimised, once they
    // have run a while.
    for (let i = 0; i < 3; ++i) await pool.paint(job);
    const times = [];
    for (let i = 0; i < repetitions; ++i) {
        const start = performance.now();
        await pool.paint(job);
        times.push(performance.now() - start);
    }
    return times;
};
document.body.dataset.state = "ready";
