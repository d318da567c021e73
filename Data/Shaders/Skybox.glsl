// Sky box: the cube map looked up by the direction from the box centre. The vertex stage puts the
// box just inside the far plane, so it is drawn only where nothing else is and never cut by it.
#ifdef COMPILEVS
uniform mat4 cViewProj;
uniform mat4x3 cModel;

in vec3 iPos;
out vec3 vTexCoord;
out vec3 vWorldDir;

void main()
{
    // The model matrix is centred on the camera: its rotation and scale place the box.
    vec4 clipPos = cViewProj * vec4(cModel * vec4(iPos, 1.0), 1.0);
    // Depth a hair in front of the far plane: exactly on it, rounding clips parts of the box away.
    gl_Position = vec4(clipPos.xy, clipPos.w * 0.999999, clipPos.w);
    // The sky lies beyond any clip plane (reflections): never cut it.
#ifndef GL_ES
    gl_ClipDistance[0] = 1.0;
#endif
    // The box's own space: the sky turns with its node.
    vTexCoord = iPos;
    vWorldDir = cModel * vec4(iPos, 0.0);
}
#endif

#ifdef COMPILEPS
#include "Fog.glsl"

uniform vec4 cMatDiffColor;
uniform float cFarClip;
uniform samplerCube sEnvMap;

in vec3 vTexCoord;
in vec3 vWorldDir;
out vec4 fragColor;

void main()
{
    vec4 sky = cMatDiffColor * texture(sEnvMap, vTexCoord);
    // The ground fades into the fog as far as the far plane; the sky below the horizon, and a
    // little above it, takes that same fog, so the ground's far edge meets the sky without a
    // darker band between them. Fog that never reaches the far plane leaves the sky as it is.
    float groundFog = 1.0 - GetFogFactor(cFarClip);
    float height = normalize(vWorldDir).y;
    float toFog = groundFog * (1.0 - smoothstep(0.0, 0.12, height));
    fragColor = vec4(mix(sky.rgb, cFogColor.rgb, toFog), sky.a);
}
#endif
