// The picture in shades of grey by its perceived brightness.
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
    vec3 rgb = texture(sDiffMap, vScreenPos).rgb;
    fragColor = vec4(vec3(GetLuma(rgb)), 1.0);
}
#endif
