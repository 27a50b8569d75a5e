// Keeps the site for offline use: the files are stored when the worker installs and served
// from the store first. A new build names a new store (the version below is the hash of the
// site's files), so a changed site replaces the old one at the next visit.
"use strict";

const Store = "skyvale-@SITE_VERSION@";
const Files = ["./", "index.html", "skyvale.js", "skyvale.wasm"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(Store).then((store) => store.addAll(Files)).then(() => self.skipWaiting()));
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
