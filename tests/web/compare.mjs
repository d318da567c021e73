// Compares a frame rendered in the browser with the desktop build's reference picture.
//
// The two come from different software rasterisers (SwiftShader behind WebGL 2, Mesa llvmpipe on
// the desktop), so single pixels differ along edges, in filtering and in shadow-map rounding. The
// rule looks at what a player would see instead: the mean difference over all channels stays
// small, and no 16x16 block of the picture differs much on average (a missing, moved or recoloured
// object, an empty frame or swapped channels change whole blocks).
export const BLOCK = 16;

export function compareImages(a, b) {
  if (a.width !== b.width || a.height !== b.height) {
    return {sizesMatch: false, meanDifference: 255, worstBlock: 255, worstBlockAt: [0, 0]};
  }
  const {width, height} = a;
  let sum = 0;
  let worstBlock = 0, worstBlockAt = [0, 0];
  for (let by = 0; by < height; by += BLOCK) {
    for (let bx = 0; bx < width; bx += BLOCK) {
      const blockA = [0, 0, 0], blockB = [0, 0, 0];
      let n = 0;
      for (let y = by; y < Math.min(by + BLOCK, height); ++y) {
        for (let x = bx; x < Math.min(bx + BLOCK, width); ++x) {
          const i = (y * width + x) * 4;
          for (let c = 0; c < 3; ++c) {
            sum += Math.abs(a.rgba[i + c] - b.rgba[i + c]);
            blockA[c] += a.rgba[i + c];
            blockB[c] += b.rgba[i + c];
          }
          ++n;
        }
      }
      const d = Math.max(...[0, 1, 2].map((c) => Math.abs(blockA[c] - blockB[c]) / n));
      if (d > worstBlock) {
        worstBlock = d;
        worstBlockAt = [bx, by];
      }
    }
  }
  return {sizesMatch: true, meanDifference: sum / (width * height * 3), worstBlock, worstBlockAt};
}
