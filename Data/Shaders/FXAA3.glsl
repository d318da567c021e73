// Fast approximate antialiasing, third generation (quality form): finds the edge through each
// pixel from its four neighbours, walks along it both ways to its ends, and blends the pixel with
// its neighbour across the edge by how near it lies to the end where the edge steps. A separate
// sub-pixel term softens single-pixel specks.
#include "PostProcess.glsl"

#ifdef COMPILEVS
void main()
{
    QuadVertex();
}
#endif

#ifdef COMPILEPS
uniform sampler2D sDiffMap;
// x: sub-pixel amount (0..1), y: edge threshold, z: threshold in the dark.
uniform vec3 cFXAAParams;
out vec4 fragColor;

const int SEARCH_STEPS = 10;
const float STEP_SIZES[SEARCH_STEPS] = float[](1.0, 1.0, 1.0, 1.0, 1.5, 2.0, 2.0, 2.0, 4.0, 8.0);

float LumaAt(vec2 pos)
{
    return GetLuma(texture(sDiffMap, pos).rgb);
}

void main()
{
    vec2 texel = GetTexelSize(sDiffMap);
    float subpix = cFXAAParams.x > 0.0 ? cFXAAParams.x : 0.75;
    float edgeThreshold = cFXAAParams.y > 0.0 ? cFXAAParams.y : 0.166;
    float edgeThresholdMin = cFXAAParams.z > 0.0 ? cFXAAParams.z : 0.0833;

    vec2 pos = vScreenPos;
    vec3 rgbM = texture(sDiffMap, pos).rgb;
    float lumaM = GetLuma(rgbM);
    float lumaN = LumaAt(pos + vec2(0.0, -texel.y));
    float lumaS = LumaAt(pos + vec2(0.0, texel.y));
    float lumaE = LumaAt(pos + vec2(texel.x, 0.0));
    float lumaW = LumaAt(pos + vec2(-texel.x, 0.0));
    float rangeMax = max(max(lumaN, lumaS), max(max(lumaE, lumaW), lumaM));
    float rangeMin = min(min(lumaN, lumaS), min(min(lumaE, lumaW), lumaM));
    float range = rangeMax - rangeMin;
    if (range < max(edgeThresholdMin, rangeMax * edgeThreshold))
    {
        fragColor = vec4(rgbM, 1.0);
        return;
    }

    float lumaNW = LumaAt(pos + vec2(-texel.x, -texel.y));
    float lumaNE = LumaAt(pos + vec2(texel.x, -texel.y));
    float lumaSW = LumaAt(pos + vec2(-texel.x, texel.y));
    float lumaSE = LumaAt(pos + vec2(texel.x, texel.y));

    // Sub-pixel aliasing: how far the pixel stands out from the average of its neighbourhood.
    float average = (2.0 * (lumaN + lumaS + lumaE + lumaW) + lumaNW + lumaNE + lumaSW + lumaSE) / 12.0;
    float subpixA = clamp(abs(average - lumaM) / range, 0.0, 1.0);
    float subpixB = (-2.0 * subpixA + 3.0) * subpixA * subpixA;
    float subpixBlend = subpixB * subpixB * subpix;

    // Is the edge horizontal (the change runs up and down) or vertical?
    float edgeHorz = abs(lumaNW - 2.0 * lumaW + lumaSW) + 2.0 * abs(lumaN - 2.0 * lumaM + lumaS) +
                     abs(lumaNE - 2.0 * lumaE + lumaSE);
    float edgeVert = abs(lumaNW - 2.0 * lumaN + lumaNE) + 2.0 * abs(lumaW - 2.0 * lumaM + lumaE) +
                     abs(lumaSW - 2.0 * lumaS + lumaSE);
    bool horizontal = edgeHorz >= edgeVert;

    float luma1 = horizontal ? lumaN : lumaW;
    float luma2 = horizontal ? lumaS : lumaE;
    float gradient1 = abs(luma1 - lumaM);
    float gradient2 = abs(luma2 - lumaM);
    bool steepest1 = gradient1 >= gradient2;
    float gradientScaled = 0.25 * max(gradient1, gradient2);
    float stepLength = horizontal ? texel.y : texel.x;
    float lumaLocalAverage;
    if (steepest1)
    {
        stepLength = -stepLength;
        lumaLocalAverage = 0.5 * (luma1 + lumaM);
    }
    else
        lumaLocalAverage = 0.5 * (luma2 + lumaM);

    // Walk half a texel over to the edge itself, then along it both ways.
    vec2 edgePos = pos;
    if (horizontal)
        edgePos.y += stepLength * 0.5;
    else
        edgePos.x += stepLength * 0.5;
    vec2 offset = horizontal ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
    vec2 pos1 = edgePos - offset;
    vec2 pos2 = edgePos + offset;
    float lumaEnd1 = LumaAt(pos1) - lumaLocalAverage;
    float lumaEnd2 = LumaAt(pos2) - lumaLocalAverage;
    bool reached1 = abs(lumaEnd1) >= gradientScaled;
    bool reached2 = abs(lumaEnd2) >= gradientScaled;
    for (int i = 1; i < SEARCH_STEPS && !(reached1 && reached2); ++i)
    {
        if (!reached1)
        {
            pos1 -= offset * STEP_SIZES[i];
            lumaEnd1 = LumaAt(pos1) - lumaLocalAverage;
            reached1 = abs(lumaEnd1) >= gradientScaled;
        }
        if (!reached2)
        {
            pos2 += offset * STEP_SIZES[i];
            lumaEnd2 = LumaAt(pos2) - lumaLocalAverage;
            reached2 = abs(lumaEnd2) >= gradientScaled;
        }
    }

    float distance1 = horizontal ? (pos.x - pos1.x) : (pos.y - pos1.y);
    float distance2 = horizontal ? (pos2.x - pos.x) : (pos2.y - pos.y);
    bool nearer1 = distance1 < distance2;
    float distanceFinal = min(distance1, distance2);
    float edgeLength = distance1 + distance2;
    float pixelOffset = -distanceFinal / edgeLength + 0.5;

    // Blend only towards the end where the edge really steps the other way.
    bool lumaMSmaller = lumaM < lumaLocalAverage;
    bool correctVariation = ((nearer1 ? lumaEnd1 : lumaEnd2) < 0.0) != lumaMSmaller;
    float finalOffset = max(correctVariation ? pixelOffset : 0.0, subpixBlend);

    vec2 finalPos = pos;
    if (horizontal)
        finalPos.y += finalOffset * stepLength;
    else
        finalPos.x += finalOffset * stepLength;
    fragColor = vec4(texture(sDiffMap, finalPos).rgb, 1.0);
}
#endif
