// The page's service worker: the whole build in one cache named after its version, so the game
// starts with no network after the first visit. The build script fills in VERSION (a hash of
// every file) and FILES.
'use strict';
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'squish-run-' + VERSION;

// Every file or none: addAll fails as a whole, and a build that did not arrive whole never
// takes over from the one before. A moment's wait first: on a first visit the page's own
// downloads and start go first, and the copy for playing offline is made just after.
const SETTLE_MS = 1000;
self.addEventListener('install', (event) => {
  event.waitUntil(new Promise((resolve) => setTimeout(resolve, SETTLE_MS)).then(() => caches.open(CACHE))
      .then((cache) => cache.addAll(FILES.map((f) => new Request(f, {cache: 'reload'})))));
});

// Once this build has taken over, the builds before it go.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
      names.filter((n) => n.startsWith('squish-run-') && n !== CACHE).map((n) => caches.delete(n)))));
});

// A page that finds this build waiting at its start hands over to it before the game loads.
self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

// From this build's cache; only what it does not hold goes to the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const url = new URL(event.request.url);
  if (url.origin !== self.location.origin) return;
  const wanted = event.request.mode === 'navigate' ? 'index.html' : event.request;
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(wanted, {ignoreSearch: true}))
      .then((hit) => hit || fetch(event.request)));
});
