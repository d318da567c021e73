// Bloom in four steps chosen by define: BRIGHT keeps what is brighter than BloomThreshold, BLURH
// and BLURV blur it across and down (on a smaller buffer), COMBINE adds it to the picture:
// picture * BloomMix.x + bloom * BloomMix.y. With HDR the picture is in float colour: BRIGHT keeps
// the light above the threshold as it is, and COMBINE maps the sum back to the screen's range
// (exposure BloomHDRParams.x; above the knee BloomHDRParams.y the light rolls off towards white).
#include "PostProcess.glsl"

#ifdef COMPILEVS
void main()
{
    QuadVertex();
}
#endif

#ifdef COMPILEPS
uniform sampler2D sDiffMap;
#ifdef COMBINE
uniform sampler2D sNormalMap;
uniform vec2 cBloomMix;
#ifdef HDR
uniform vec2 cBloomHDRParams;
#endif
#endif
#ifdef BRIGHT
uniform float cBloomThreshold;
#endif
out vec4 fragColor;

#if defined(BLURH) || defined(BLURV)
// Nine taps of a Gaussian read as five bilinear samples.
vec3 Blur(vec2 direction)
{
    const float offsets[3] = float[](0.0, 1.3846153846, 3.2307692308);
    const float weights[3] = float[](0.2270270270, 0.3162162162, 0.0702702703);
    vec2 step = direction * GetTexelSize(sDiffMap);
    vec3 sum = texture(sDiffMap, vScreenPos).rgb * weights[0];
    for (int i = 1; i < 3; ++i)
    {
        sum += texture(sDiffMap, vScreenPos + step * offsets[i]).rgb * weights[i];
        sum += texture(sDiffMap, vScreenPos - step * offsets[i]).rgb * weights[i];
    }
    return sum;
}
#endif

void main()
{
#if defined(BRIGHT)
    // Four samples of the full picture average into each texel of the smaller buffer.
    vec2 texel = GetTexelSize(sDiffMap);
    vec3 rgb = 0.25 * (texture(sDiffMap, vScreenPos + vec2(-0.5, -0.5) * texel).rgb +
                       texture(sDiffMap, vScreenPos + vec2(0.5, -0.5) * texel).rgb +
                       texture(sDiffMap, vScreenPos + vec2(-0.5, 0.5) * texel).rgb +
                       texture(sDiffMap, vScreenPos + vec2(0.5, 0.5) * texel).rgb);
#ifdef HDR
    fragColor = vec4(max(rgb - vec3(max(cBloomThreshold, 0.0)), vec3(0.0)), 1.0);
#else
    float threshold = clamp(cBloomThreshold, 0.0, 0.99);
    fragColor = vec4(max(rgb - vec3(threshold), vec3(0.0)) / (1.0 - threshold), 1.0);
#endif
#elif defined(BLURH)
    fragColor = vec4(Blur(vec2(1.0, 0.0)), 1.0);
#elif defined(BLURV)
    fragColor = vec4(Blur(vec2(0.0, 1.0)), 1.0);
#elif defined(COMBINE)
    vec3 original = texture(sDiffMap, vScreenPos).rgb;
    vec3 bloom = texture(sNormalMap, vScreenPos).rgb;
    vec3 color = original * cBloomMix.x + bloom * cBloomMix.y;
#ifdef HDR
    // Below the knee the picture keeps its level; above it the light rolls off towards white
    // instead of clipping, so bright bloom stays graded.
    float exposure = cBloomHDRParams.x > 0.0 ? cBloomHDRParams.x : 1.0;
    float knee = clamp(cBloomHDRParams.y, 0.0, 0.99);
    color *= exposure;
    vec3 over = max(color - vec3(knee), vec3(0.0));
    color = min(color, vec3(knee)) + (1.0 - knee) * (vec3(1.0) - exp(-over / (1.0 - knee)));
#endif
    fragColor = vec4(color, 1.0);
#else
    fragColor = texture(sDiffMap, vScreenPos);
#endif
}
#endif
