// Copies a texture over the viewport (the end of a post-process chain).
#include "PostProcess.glsl"

#ifdef COMPILEVS
void main()
{
    QuadVertex();
}
#endif

#ifdef COMPILEPS
uniform sampler2D sDiffMap;
out vec4 fragColor;

void main()
{
    fragColor = vec4(texture(sDiffMap, vScreenPos).rgb, 1.0);
}
#endif
