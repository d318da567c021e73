// Edge filter: where the luma of the neighbours changes sharply, the pixel is averaged with its
// neighbours along the edge (never across it), which softens stair steps and leaves flat areas
// and soft gradients alone.
#include "PostProcess.glsl"

#ifdef COMPILEVS
void main()
{
    QuadVertex();
}
#endif

#ifdef COMPILEPS
uniform sampler2D sDiffMap;
// x: luma step that counts as an edge, y: blend strength (0..1), z: filter length in texels.
uniform vec3 cEdgeFilterParams;
out vec4 fragColor;

void main()
{
    vec2 texel = GetTexelSize(sDiffMap);
    float threshold = cEdgeFilterParams.x > 0.0 ? cEdgeFilterParams.x : 0.1;
    float strength = cEdgeFilterParams.y > 0.0 ? cEdgeFilterParams.y : 1.0;
    float span = cEdgeFilterParams.z > 0.0 ? cEdgeFilterParams.z : 1.5;

    vec3 rgbM = texture(sDiffMap, vScreenPos).rgb;
    float lumaN = GetLuma(texture(sDiffMap, vScreenPos + vec2(0.0, -texel.y)).rgb);
    float lumaS = GetLuma(texture(sDiffMap, vScreenPos + vec2(0.0, texel.y)).rgb);
    float lumaE = GetLuma(texture(sDiffMap, vScreenPos + vec2(texel.x, 0.0)).rgb);
    float lumaW = GetLuma(texture(sDiffMap, vScreenPos + vec2(-texel.x, 0.0)).rgb);
    float lumaNW = GetLuma(texture(sDiffMap, vScreenPos + vec2(-texel.x, -texel.y)).rgb);
    float lumaNE = GetLuma(texture(sDiffMap, vScreenPos + vec2(texel.x, -texel.y)).rgb);
    float lumaSW = GetLuma(texture(sDiffMap, vScreenPos + vec2(-texel.x, texel.y)).rgb);
    float lumaSE = GetLuma(texture(sDiffMap, vScreenPos + vec2(texel.x, texel.y)).rgb);

    // Sobel gradient of the luma.
    float gx = (lumaNE + 2.0 * lumaE + lumaSE) - (lumaNW + 2.0 * lumaW + lumaSW);
    float gy = (lumaSW + 2.0 * lumaS + lumaSE) - (lumaNW + 2.0 * lumaN + lumaNE);
    float magnitude = length(vec2(gx, gy));
    if (magnitude < threshold)
    {
        fragColor = vec4(rgbM, 1.0);
        return;
    }
    // Along the edge: perpendicular to the gradient.
    vec2 along = normalize(vec2(-gy, gx)) * texel * span;
    vec3 blurred = 0.25 * (texture(sDiffMap, vScreenPos + along).rgb + texture(sDiffMap, vScreenPos - along).rgb +
                           texture(sDiffMap, vScreenPos + 0.5 * along).rgb +
                           texture(sDiffMap, vScreenPos - 0.5 * along).rgb);
    float amount = strength * clamp((magnitude - threshold) / threshold, 0.0, 1.0);
    fragColor = vec4(mix(rgbM, blurred, amount), 1.0);
}
#endif
