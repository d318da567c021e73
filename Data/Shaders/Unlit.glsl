// Unlit surfaces: material colour, optionally times a diffuse texture and vertex colour, fogged.
#ifdef COMPILEVS
#include "Transform.glsl"

in vec3 iPos;
#ifdef BILLBOARD
in vec3 iNormal;
#endif
#ifdef DIFFMAP
in vec2 iTexCoord;
out vec2 vTexCoord;
uniform vec4 cUOffset;
uniform vec4 cVOffset;
#endif
#ifdef VERTEXCOLOR
in vec4 iColor;
out vec4 vColor;
#endif
uniform vec4 cDepthPlane;
out float vDepth;

void main()
{
#ifdef BILLBOARD
    vec3 normal;
    vec3 worldPos = GetBillboardPos(GetModelMatrix(), iPos, iNormal, normal);
#else
    vec3 worldPos = GetModelMatrix() * vec4(iPos, 1.0);
#endif
    gl_Position = GetClipPosFromWorld(worldPos);
    vDepth = dot(cDepthPlane.xyz, worldPos) + cDepthPlane.w;
#ifdef DIFFMAP
    vTexCoord = vec2(dot(iTexCoord, cUOffset.xy) + cUOffset.w, dot(iTexCoord, cVOffset.xy) + cVOffset.w);
#endif
#ifdef VERTEXCOLOR
    vColor = iColor;
#endif
}
#endif

#ifdef COMPILEPS
#include "Fog.glsl"

uniform vec4 cMatDiffColor;
#ifdef DIFFMAP
uniform sampler2D sDiffMap;
in vec2 vTexCoord;
#endif
#ifdef VERTEXCOLOR
in vec4 vColor;
#endif
in float vDepth;
out vec4 fragColor;

void main()
{
    vec4 color = cMatDiffColor;
#ifdef DIFFMAP
    vec4 diffInput = texture(sDiffMap, vTexCoord);
#ifdef ALPHAMASK
    if (diffInput.a < 0.5)
        discard;
#endif
    color *= diffInput;
#endif
#ifdef VERTEXCOLOR
    color *= vColor;
#endif
    fragColor = vec4(GetFog(color.rgb, GetFogFactor(vDepth)), color.a);
}
#endif
