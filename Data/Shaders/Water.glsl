// Water: the reflection drawn by a mirrored camera (diffuse unit) looked up where this fragment is
// on the screen, shifted by a scrolling normal-mapped ripple (normal unit), mixed with the water's
// own colour by a Fresnel term and fogged. The litbase pass adds the first light's highlight.
// Parameters: MatDiffColor (water colour), MatSpecColor (highlight colour, w power), NoiseSpeed
// (uv per second), NoiseTiling (ripple repeats across the surface), NoiseStrength (screen-space
// shift of the reflection), FresnelPower.
#ifdef COMPILEVS
#include "Transform.glsl"

in vec3 iPos;
in vec2 iTexCoord;

uniform vec4 cDepthPlane;
uniform mat4x3 cViewInv;
uniform float cElapsedTime;
uniform vec2 cNoiseSpeed;
uniform float cNoiseTiling;

out vec4 vScreenPos;
out vec4 vWorldPos;
out vec4 vWaterUV;
// +1 when the camera draws to the bottom-up back buffer, -1 into a (top-down) texture.
out float vScreenFlip;

void main()
{
    vec3 worldPos = GetModelMatrix() * vec4(iPos, 1.0);
    gl_Position = GetClipPosFromWorld(worldPos);
    vScreenPos = gl_Position;
    vWorldPos = vec4(worldPos, dot(cDepthPlane.xyz, worldPos) + cDepthPlane.w);
    // Two layers scrolling apart give ripples that do not simply slide.
    vec2 uv = iTexCoord * cNoiseTiling;
    vWaterUV = vec4(uv + cElapsedTime * cNoiseSpeed, uv * 0.7 - cElapsedTime * cNoiseSpeed.yx * 0.8);
    // Which way the projection points its screen up: a step up the camera's own axis shows it.
    vec3 ahead = cViewInv[3] + cViewInv[2];
    float up = (cViewProj * vec4(ahead + cViewInv[1], 1.0)).y - (cViewProj * vec4(ahead, 1.0)).y;
    vScreenFlip = up >= 0.0 ? 1.0 : -1.0;
}
#endif

#ifdef COMPILEPS
#include "Fog.glsl"

uniform vec4 cMatDiffColor;
uniform vec4 cMatSpecColor;
uniform vec3 cCameraPos;
uniform float cNoiseStrength;
uniform float cFresnelPower;
#ifdef PERPIXEL
uniform vec4 cLightColor;
uniform vec3 cLightDir;
#endif
uniform sampler2D sDiffMap;
uniform sampler2D sNormalMap;

in vec4 vScreenPos;
in vec4 vWorldPos;
in vec4 vWaterUV;
in float vScreenFlip;

out vec4 fragColor;

void main()
{
    vec3 ripple = texture(sNormalMap, vWaterUV.xy).xyz + texture(sNormalMap, vWaterUV.zw).xyz - 1.0;
    // The surface's tangent space is the world's xz plane.
    vec3 normal = normalize(vec3(ripple.x, max(ripple.z, 0.2), ripple.y));

    // Textures are stored top row first.
    vec2 ndc = vScreenPos.xy / vScreenPos.w;
    vec2 screenUV = vec2(0.5 + 0.5 * ndc.x, 0.5 - 0.5 * ndc.y * vScreenFlip);
    vec2 reflectUV = clamp(screenUV + ripple.xy * cNoiseStrength, vec2(0.001), vec2(0.999));
    vec3 reflection = texture(sDiffMap, reflectUV).rgb;

    vec3 eyeDir = normalize(cCameraPos - vWorldPos.xyz);
    float facing = clamp(dot(eyeDir, normal), 0.0, 1.0);
    float fresnel = pow(1.0 - facing, max(cFresnelPower, 0.1));
    vec3 color = mix(cMatDiffColor.rgb, reflection, clamp(0.35 + 0.65 * fresnel, 0.0, 1.0));

#ifdef PERPIXEL
    vec3 lightDir = -cLightDir;
    vec3 halfVec = normalize(eyeDir + lightDir);
    float spec = pow(max(dot(normal, halfVec), 0.0), max(cMatSpecColor.a, 1.0));
    color += cMatSpecColor.rgb * cLightColor.rgb * (spec * cLightColor.a);
#endif
    fragColor = vec4(GetFog(color, GetFogFactor(vWorldPos.w)), 1.0);
}
#endif
