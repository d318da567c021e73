// Worst allowed differences between SwiftShader's and llvmpipe's pictures of the same frame (in
// levels of 0..255): what the browser test accepts, and what compare.test.mjs checks it refuses.
// The six compared samples measured at most 0.72 mean and 5.1 in the worst block.
export const MEAN_BUDGET = 1.5;
export const BLOCK_BUDGET = 16;

export function passes(cmp) {
  return cmp.sizesMatch && cmp.meanDifference <= MEAN_BUDGET && cmp.worstBlock <= BLOCK_BUDGET;
}
