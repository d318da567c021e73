// The browser test's picture rule (compare.mjs) on the desktop references themselves: it accepts
// a frame within another rasteriser's rounding and refuses the wrong pictures it exists to catch.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {compareImages} from './compare.mjs';
import {passes} from './budget.mjs';
import {decodePNG} from './png.mjs';

const images = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../images');
const reference = decodePNG(fs.readFileSync(path.join(images, 'StaticScene.png')));

function changed(fn) {
  const copy = {width: reference.width, height: reference.height, rgba: Buffer.from(reference.rgba)};
  for (let y = 0; y < copy.height; ++y) {
    for (let x = 0; x < copy.width; ++x) fn(copy.rgba, (y * copy.width + x) * 4, x, y);
  }
  return copy;
}

test('a frame within rounding of its reference passes', () => {
  // Every channel off by up to 3 levels, in a pattern, as another rasteriser's rounding is.
  const noisy = changed((p, i, x, y) => {
    for (let c = 0; c < 3; ++c) p[i + c] = Math.max(0, Math.min(255, p[i + c] + ((x * 7 + y * 3 + c) % 7) - 3));
  });
  assert.ok(passes(compareImages(noisy, reference)));
  assert.ok(passes(compareImages(reference, reference)));
});

const WRONG = [
  ['an empty frame', () => changed((p, i) => p.fill(0, i, i + 3))],
  ['red and blue swapped', () => changed((p, i) => { const r = p[i]; p[i] = p[i + 2]; p[i + 2] = r; })],
  ['a 40x40 patch painted over in one grey (an object missing or added)',
   () => changed((p, i, x, y) => { if (x >= 800 && x < 840 && y >= 420 && y < 460) p.fill(90, i, i + 3); })],
  ['the picture shifted by 8 pixels', () => {
    const copy = changed(() => {});
    for (let y = 0; y < copy.height; ++y) {
      copy.rgba.copy(copy.rgba, y * copy.width * 4 + 32, y * copy.width * 4, (y + 1) * copy.width * 4 - 32);
    }
    return copy;
  }],
];

for (const [what, make] of WRONG) {
  test(`${what} fails`, () => {
    assert.equal(passes(compareImages(make(), reference)), false);
  });
}

test('a frame of another size fails', () => {
  const small = {width: 640, height: 360, rgba: Buffer.alloc(640 * 360 * 4)};
  assert.equal(passes(compareImages(small, reference)), false);
});
