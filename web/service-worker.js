// The page's service worker: it keeps every file of one build of the site in a cache named
// after the build, and serves the page from there, so that once visited the page paints and
// saves with no server and no network. tools/build-web writes the build and its files in.
// A new build's worker waits until no page uses the old one (no skipWaiting), so that no page
// ever runs files of two builds; once it takes over, the old build's cache goes.
"use strict";

const build = "@BUILD@";
const files = [@FILES@];
const cacheName = `dappleorb-${build}`;
// The folder the site is in: the page is served for it and for index.html with any query.
const scope = new URL("./", self.location.href).href;

self.addEventListener("install", (event) => {
    event.waitUntil(caches.open(cacheName).then((cache) =>
        cache.addAll(files.map((name) => new Request(name, { cache: "reload" })))));
});

self.addEventListener("activate", (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names
            .filter((name) => name.startsWith("dappleorb-") && name !== cacheName)
            .map((name) => caches.delete(name))))
        .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
    const { request } = event;
    if (request.method !== "GET" || !request.url.startsWith(scope)) return;
    const path = new URL(request.url).pathname;
    const page = request.mode === "navigate" && path === new URL(scope).pathname;
    event.respondWith(caches.open(cacheName)
        .then((cache) => cache.match(page ? "index.html" : request, { ignoreSearch: true }))
        .then((kept) => kept ?? fetch(request)));
});
