// Unlit geometry: material colour, optionally times vertex colour and a diffuse texture.
#ifdef COMPILEVS
#include "Transform.glsl"

in vec3 iPos;
#ifdef VERTEXCOLOR
in vec4 iColor;
out vec4 vColor;
#endif
#ifdef DIFFMAP
in vec2 iTexCoord;
out vec2 vTexCoord;
#endif

void main()
{
    gl_Position = GetClipPos(iPos);
#ifdef VERTEXCOLOR
    vColor = iColor;
#endif
#ifdef DIFFMAP
    vTexCoord = iTexCoord;
#endif
}
#endif

#ifdef COMPILEPS
uniform vec4 cMatDiffColor;
#ifdef DIFFMAP
uniform sampler2D sDiffMap;
in vec2 vTexCoord;
#endif
#ifdef VERTEXCOLOR
in vec4 vColor;
#endif
out vec4 fragColor;

void main()
{
    vec4 color = cMatDiffColor;
#ifdef VERTEXCOLOR
    color *= vColor;
#endif
#ifdef DIFFMAP
    color *= texture(sDiffMap, vTexCoord);
#endif
    fragColor = color;
}
#endif
