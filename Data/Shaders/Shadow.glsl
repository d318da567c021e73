// Depth-only pass that fills shadow maps. ALPHAMASK cuts the diffuse map's transparent texels out
// of the shadow, as the lit passes cut them out of the picture.
#ifdef COMPILEVS
#include "Transform.glsl"

in vec3 iPos;
#ifdef BILLBOARD
in vec3 iNormal;
#endif
#ifdef ALPHAMASK
in vec2 iTexCoord;
uniform vec4 cUOffset;
uniform vec4 cVOffset;
out vec2 vTexCoord;
#endif

void main()
{
#ifdef BILLBOARD
    vec3 normal;
    gl_Position = GetClipPosFromWorld(GetBillboardPos(GetModelMatrix(), iPos, iNormal, normal));
#else
    gl_Position = GetClipPos(iPos);
#endif
#ifdef ALPHAMASK
    vTexCoord = vec2(dot(iTexCoord, cUOffset.xy) + cUOffset.w, dot(iTexCoord, cVOffset.xy) + cVOffset.w);
#endif
}
#endif

#ifdef COMPILEPS
#ifdef ALPHAMASK
uniform sampler2D sDiffMap;
in vec2 vTexCoord;
#endif
out vec4 fragColor;

void main()
{
#ifdef ALPHAMASK
    if (texture(sDiffMap, vTexCoord).a < 0.5)
        discard;
#endif
    fragColor = vec4(1.0);
}
#endif
