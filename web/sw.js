// Keeps the site for offline use: the files are stored when the worker installs and served
// from the store first. A new build names a new store (the version below is the hash of the
// site's files). The browser looks for a new worker at every visit; the new one fetches each
// file past the HTTP cache, which may still hold the old file as fresh (a server that sends
// Last-Modified and no Cache-Control makes it so for hours), takes over at once, and serves
// the new site from the next load on.
"use strict";

const Store = "skyvale-@SITE_VERSION@";
const Files = ["./", "index.html", "skyvale.js", "skyvale.wasm", "manifest.webmanifest", "favicon.ico",
               "icon-192.png", "icon-512.png", "icon-maskable-512.png"];

self.addEventListener("install", (event) => {
  const requests = Files.map((file) => new Request(file, { cache: "reload" }));
  event.waitUntil(caches.open(Store).then((store) => store.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((name) => name !== Store).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") {
    return;
  }
  // The address's ?seed=... and the like pick no other file.
  event.respondWith(caches.open(Store)
    .then((store) => store.match(event.request, { ignoreSearch: true }))
    .then((stored) => stored || fetch(event.request)));
});
