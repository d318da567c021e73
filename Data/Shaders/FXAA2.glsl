// Fast approximate antialiasing, second generation: one direction per pixel from the luma of its
// four diagonal neighbours, then a blend of samples along that direction, kept only where it stays
// within the local luma range (so that texture detail is not smeared).
#include "PostProcess.glsl"

#ifdef COMPILEVS
void main()
{
    QuadVertex();
}
#endif

#ifdef COMPILEPS
uniform sampler2D sDiffMap;
// x: longest search span in texels, y: reduce factor, z: smallest reduce.
uniform vec3 cFXAAParams;
out vec4 fragColor;

void main()
{
    vec2 texel = GetTexelSize(sDiffMap);
    float spanMax = cFXAAParams.x > 0.0 ? cFXAAParams.x : 8.0;
    float reduceMul = cFXAAParams.y > 0.0 ? cFXAAParams.y : 1.0 / 8.0;
    float reduceMin = cFXAAParams.z > 0.0 ? cFXAAParams.z : 1.0 / 128.0;

    vec3 rgbNW = texture(sDiffMap, vScreenPos + vec2(-1.0, -1.0) * texel).rgb;
    vec3 rgbNE = texture(sDiffMap, vScreenPos + vec2(1.0, -1.0) * texel).rgb;
    vec3 rgbSW = texture(sDiffMap, vScreenPos + vec2(-1.0, 1.0) * texel).rgb;
    vec3 rgbSE = texture(sDiffMap, vScreenPos + vec2(1.0, 1.0) * texel).rgb;
    vec3 rgbM = texture(sDiffMap, vScreenPos).rgb;
    float lumaNW = GetLuma(rgbNW);
    float lumaNE = GetLuma(rgbNE);
    float lumaSW = GetLuma(rgbSW);
    float lumaSE = GetLuma(rgbSE);
    float lumaM = GetLuma(rgbM);
    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));

    // Perpendicular to the luma gradient: along the edge.
    vec2 dir = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float dirReduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * (0.25 * reduceMul), reduceMin);
    float rcpDirMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + dirReduce);
    dir = clamp(dir * rcpDirMin, vec2(-spanMax), vec2(spanMax)) * texel;

    vec3 rgbA = 0.5 * (texture(sDiffMap, vScreenPos + dir * (1.0 / 3.0 - 0.5)).rgb +
                       texture(sDiffMap, vScreenPos + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 rgbB = rgbA * 0.5 + 0.25 * (texture(sDiffMap, vScreenPos - dir * 0.5).rgb +
                                     texture(sDiffMap, vScreenPos + dir * 0.5).rgb);
    float lumaB = GetLuma(rgbB);
    fragColor = vec4((lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB, 1.0);
}
#endif
