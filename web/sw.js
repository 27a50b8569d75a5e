// Keeps the site for offline use: the files are stored when the worker installs and served
// from the store first. A build is kept whole or not at all: each file is fetched past the HTTP
// cache (which may still hold the old file as fresh: a server that sends Last-Modified and no
// Cache-Control makes it so for hours) and checked against the hash this build wrote for it, so
// that a site caught halfway through an upload fails the install; the worker before keeps
// serving its own build, and the next visit tries again. A new build names a new store (the
// version below is the hash of the site's files), takes over at once, and serves the new site
// from the next load on.
"use strict";

// Each file kept, with its integrity value (the SHA-256 of the bytes the build wrote).
const Files = @SITE_FILES@;

// The stores of this site in this folder are "skyvale-VERSION SCOPE": other apps of the origin,
// and copies of Skyvale in other folders, keep theirs. Builds before the folder was named kept
// "skyvale-VERSION", which goes too.
const Scope = self.registration.scope;
const Store = `skyvale-@SITE_VERSION@ ${Scope}`;
const Unscoped = /^skyvale-[0-9a-f]{16}$/;

function isOlderStore(name) {
  return name !== Store &&
         ((name.startsWith("skyvale-") && name.endsWith(` ${Scope}`)) || Unscoped.test(name));
}

// Fetches every file and keeps them only when all arrived whole. Each is stored as a plain
// answer of its bytes: a host that redirects index.html to the folder's address answers with a
// redirected response, which the browser refuses to take for a page.
async function storeBuild() {
  const answers = await Promise.all(Object.entries(Files).map(async ([file, integrity]) => {
    const answer = await fetch(new Request(file, { cache: "reload", integrity }));
    if (!answer.ok) {
      throw new Error(`${file}: the server answered ${answer.status}`);
    }
    const headers = { "Content-Type": answer.headers.get("Content-Type") || "" };
    return [file, new Response(await answer.arrayBuffer(), { headers })];
  }));
  const store = await caches.open(Store);
  try {
    await Promise.all(answers.map(([file, answer]) => store.put(file, answer)));
  } catch (error) {
    await caches.delete(Store); // no half store under this build's name
    throw error;
  }
}

self.addEventListener("install", (event) => {
  event.waitUntil(storeBuild().then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter(isOlderStore).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") {
    return;
  }
  // Only the site's own files; the address's ?seed=... and the like pick no other file.
  const url = new URL(event.request.url);
  if (!url.href.startsWith(Scope)) {
    return;
  }
  const file = url.pathname.slice(new URL(Scope).pathname.length) || "./";
  if (!Object.prototype.hasOwnProperty.call(Files, file)) {
    return;
  }
  event.respondWith(caches.open(Store)
    .then((store) => store.match(file))
    .then((stored) => stored || fetch(event.request)));
});
