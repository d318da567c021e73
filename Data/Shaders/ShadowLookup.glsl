// Shadow map lookup for the lit pixel shaders. The light matrices take world positions to shadow
// map coordinates (tile placement and flip included); directional lights pick a cascade by view
// depth and fade out towards the end of the shadow range, spot lights fade by their distance.
uniform mat4 cLightMatrix0;
uniform mat4 cLightMatrix1;
uniform mat4 cLightMatrix2;
uniform mat4 cLightMatrix3;
uniform vec4 cShadowSplits;
uniform vec4 cShadowParams;
uniform vec4 cShadowMapInvSize;
uniform vec4 cShadowTexelSizes;
uniform sampler2DShadow sShadowMap;

#ifndef SHADOWFILTER
#define SHADOWFILTER 1
#endif

float SampleShadow(vec4 shadowPos)
{
#if SHADOWFILTER == 0
    return textureProj(sShadowMap, shadowPos);
#elif SHADOWFILTER == 1
    // Four bilinear compares half a texel apart: a 3x3 texel footprint.
    vec2 o = cShadowMapInvSize.xy * 0.5 * shadowPos.w;
    return 0.25 * (textureProj(sShadowMap, vec4(shadowPos.xy + vec2(-o.x, -o.y), shadowPos.zw)) +
                   textureProj(sShadowMap, vec4(shadowPos.xy + vec2(o.x, -o.y), shadowPos.zw)) +
                   textureProj(sShadowMap, vec4(shadowPos.xy + vec2(-o.x, o.y), shadowPos.zw)) +
                   textureProj(sShadowMap, vec4(shadowPos.xy + vec2(o.x, o.y), shadowPos.zw)));
#else
    // Nine bilinear compares a texel apart: a 4x4 texel footprint.
    vec2 o = cShadowMapInvSize.xy * shadowPos.w;
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
    {
        for (int x = -1; x <= 1; ++x)
            sum += textureProj(sShadowMap, vec4(shadowPos.xy + vec2(float(x), float(y)) * o, shadowPos.zw));
    }
    return sum / 9.0;
#endif
}

// Receivers look up from a little way out along their normal, as far as the filter reaches in
// texels, so that sloped surfaces do not shadow themselves.
#if SHADOWFILTER == 0
#define SHADOWOFFSET 1.0
#elif SHADOWFILTER == 1
#define SHADOWOFFSET 1.5
#else
#define SHADOWOFFSET 2.0
#endif

float GetShadow(vec4 worldPos, vec3 normal, float NdotL)
{
    float slope = sqrt(clamp(1.0 - NdotL * NdotL, 0.0, 1.0));
#ifdef DIRLIGHT
    float depth = worldPos.w;
    mat4 lightMatrix;
    float texel;
    if (depth < cShadowSplits.x) { lightMatrix = cLightMatrix0; texel = cShadowTexelSizes.x; }
    else if (depth < cShadowSplits.y) { lightMatrix = cLightMatrix1; texel = cShadowTexelSizes.y; }
    else if (depth < cShadowSplits.z) { lightMatrix = cLightMatrix2; texel = cShadowTexelSizes.z; }
    else { lightMatrix = cLightMatrix3; texel = cShadowTexelSizes.w; }
    float fade = clamp((depth - cShadowParams.y) * cShadowParams.z, 0.0, 1.0);
#else
    mat4 lightMatrix = cLightMatrix0;
    float texel = cShadowTexelSizes.x * length(cLightPos.xyz - worldPos.xyz);
    float fade = cShadowParams.w;
#endif
    vec3 offsetPos = worldPos.xyz + normal * (texel * SHADOWOFFSET * slope);
    vec4 shadowPos = lightMatrix * vec4(offsetPos, 1.0);
    float lit = mix(cShadowParams.x, 1.0, SampleShadow(shadowPos));
    return mix(lit, 1.0, fade);
}
