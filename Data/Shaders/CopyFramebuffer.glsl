// Copies a texture over the viewport (the end of a post-process chain). With DEPTH it copies a
// depth texture into the depth buffer instead (colour writes are off then).
#include "PostProcess.glsl"

#ifdef COMPILEVS
void main()
{
    QuadVertex();
}
#endif

#ifdef COMPILEPS
#ifdef DEPTH
uniform sampler2D sDepthBuffer;
#else
uniform sampler2D sDiffMap;
#endif
out vec4 fragColor;

void main()
{
#ifdef DEPTH
    gl_FragDepth = texture(sDepthBuffer, vScreenPos).r;
    fragColor = vec4(0.0);
#else
    fragColor = vec4(texture(sDiffMap, vScreenPos).rgb, 1.0);
#endif
}
#endif
