// The canvas, one game pixel a pixel. The game says which part of the
// client area changed; only that part is put.
const canvas = document.getElementById('screen');
// Not synchronised with the rest of the page's painting: half the main
// thread's time per frame in Chromium (make bench-web).
const context = canvas.getContext('2d', { alpha: false, desynchronized: true });

// The client area: the page's own size for it until the game says.
export let width = canvas.width, height = canvas.height;
let image = null;

export function setup(w, h) {
  width = w;
  height = h;
  canvas.width = w;
  canvas.height = h;
  image = new ImageData(w, h);
}

// rgba: the whole client area; x, y, w, h: the part that changed.
export function draw(rgba, x, y, w, h) {
  if (w <= 0 || h <= 0) return;
  const pixels = image.data;
  for (let row = y; row < y + h; ++row) {
    const start = (row * width + x) * 4;
    pixels.set(rgba.subarray(start, start + w * 4), start);
  }
  context.putImageData(image, 0, 0, x, y, w, h);
}
