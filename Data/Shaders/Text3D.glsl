// Text in the scene: glyph quads with vertex colours, from a glyph coverage atlas (ALPHAMAP) or a
// signed distance field (SDFMAP, optionally with an outline: STROKE), times cMatDiffColor, fogged.
#ifdef COMPILEVS
#include "Transform.glsl"

in vec3 iPos;
in vec4 iColor;
in vec2 iTexCoord;
uniform vec4 cDepthPlane;
out vec4 vColor;
out vec2 vTexCoord;
out float vDepth;

void main()
{
    vec3 worldPos = GetModelMatrix() * vec4(iPos, 1.0);
    gl_Position = GetClipPosFromWorld(worldPos);
    vDepth = dot(cDepthPlane.xyz, worldPos) + cDepthPlane.w;
    vColor = iColor;
    vTexCoord = iTexCoord;
}
#endif

#ifdef COMPILEPS
#include "Fog.glsl"

uniform sampler2D sDiffMap;
uniform vec4 cMatDiffColor;
#ifdef SDFMAP
// xy: atlas size in texels, z: field value per texel, w: field value of the outline's edge.
uniform vec4 cSdfParams;
#ifdef STROKE
uniform vec4 cEffectColor;
#endif
#endif
in vec4 vColor;
in vec2 vTexCoord;
in float vDepth;
out vec4 fragColor;

#ifdef SDFMAP
// Coverage of the field above an edge value, smoothed over one screen pixel (halfWidth in field
// units). Where one pixel spans several texels the field is read at four points across the pixel
// and averaged, so far-away glyphs are filtered instead of shimmering from frame to frame.
float Coverage(float edge, float halfWidth, vec2 du, vec2 dv, bool supersample)
{
    if (!supersample)
        return smoothstep(edge - halfWidth, edge + halfWidth, texture(sDiffMap, vTexCoord).r);
    float sum = 0.0;
    sum += smoothstep(edge - halfWidth, edge + halfWidth, texture(sDiffMap, vTexCoord + 0.125 * du + 0.375 * dv).r);
    sum += smoothstep(edge - halfWidth, edge + halfWidth, texture(sDiffMap, vTexCoord - 0.375 * du + 0.125 * dv).r);
    sum += smoothstep(edge - halfWidth, edge + halfWidth, texture(sDiffMap, vTexCoord + 0.375 * du - 0.125 * dv).r);
    sum += smoothstep(edge - halfWidth, edge + halfWidth, texture(sDiffMap, vTexCoord - 0.125 * du - 0.375 * dv).r);
    return sum * 0.25;
}
#endif

void main()
{
#ifdef SDFMAP
    vec2 du = dFdx(vTexCoord);
    vec2 dv = dFdy(vTexCoord);
    // Texels one screen pixel spans; the edge is smoothed over that much field.
    float texels = max(length(du * cSdfParams.xy), length(dv * cSdfParams.xy));
    bool supersample = texels > 1.0;
    // Each of the four samples covers a quarter of the pixel.
    float halfWidth = max(0.5 * texels * cSdfParams.z * (supersample ? 0.5 : 1.0), 0.002);
    float fill = Coverage(0.5, halfWidth, du, dv, supersample);
    vec4 color = vec4(vColor.rgb, vColor.a * fill);
#ifdef STROKE
    // The text over its outline, one layer over the other.
    float outline = Coverage(cSdfParams.w, halfWidth, du, dv, supersample) * cEffectColor.a;
    float alpha = color.a + outline * (1.0 - color.a);
    vec3 rgb = alpha > 0.0 ? (vColor.rgb * color.a + cEffectColor.rgb * outline * (1.0 - color.a)) / alpha : vColor.rgb;
    color = vec4(rgb, alpha);
#endif
#else
    vec4 color = vec4(vColor.rgb, vColor.a * texture(sDiffMap, vTexCoord).r);
#endif
    color *= cMatDiffColor;
    fragColor = vec4(GetFog(color.rgb, GetFogFactor(vDepth)), color.a);
}
#endif
