// What the page says when its module cannot run at all: opened from a file, its module not
// served, or an error before it is ready. A classic script, so that it runs where the module
// does not; the page itself (page.js) says everything after that.
"use strict";

(() => {
    const alertBox = document.getElementById("alert");
    const say = (text) => {
        alertBox.textContent = text;
        alertBox.hidden = false;
        document.body.dataset.state = "failed";
    };
    const loading = () => document.body.dataset.state === "loading";

    if (location.protocol === "file:") {
        say("Страница открыта из файла, а браузер не даёт такой странице загрузить её модуль " +
            "и WebAssembly. Её нужно открыть с веб-сервера, например: python3 -m http.server " +
            "--bind 127.0.0.1 --directory ПАПКА_СТРАНИЦЫ, затем адрес http://127.0.0.1:8000/.");
        return;
    }

    // A script that failed to load: its error event reaches the window only while capturing.
    window.addEventListener("error", (event) => {
        const script = event.target;
        if (script instanceof HTMLScriptElement && script.type === "module") {
            const name = script.getAttribute("src");
            // The event gives no reason; the server's answer does.
            fetch(name, { cache: "no-store" }).then(
                (response) => (response.ok ? "один из модулей, которые он загружает, не загрузился"
                    : `сервер ответил ${response.status} ${response.statusText}`.trim()),
                (error) => error.message)
                .then((reason) => say(`Модуль страницы ${name} не загрузился: ${reason}.`));
        } else if (loading() && event.message) {
            say(`Страница не смогла начать работу: ${event.message}`);
        }
    }, true);
    window.addEventListener("unhandledrejection", (event) => {
        if (loading()) say(`Страница не смогла начать работу: ${event.reason?.message ?? event.reason}`);
    });
})();
