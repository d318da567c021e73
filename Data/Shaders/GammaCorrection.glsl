// Raises the picture to 1 / Gamma: lifts the dark tones of a picture shaded in linear light.
#include "PostProcess.glsl"

#ifdef COMPILEVS
void main()
{
    QuadVertex();
}
#endif

#ifdef COMPILEPS
uniform sampler2D sDiffMap;
uniform float cGamma;
out vec4 fragColor;

void main()
{
    vec3 rgb = texture(sDiffMap, vScreenPos).rgb;
    fragColor = vec4(pow(max(rgb, vec3(0.0)), vec3(1.0 / max(cGamma, 0.01))), 1.0);
}
#endif
