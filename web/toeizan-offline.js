// Offline play after the first visit; asked for once the game is up, so
// that it never competes with loading.
export function registerServiceWorker() {
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
}
