// UI geometry in window pixels: vertex colour, optionally times an RGBA texture (DIFFMAP), a glyph
// coverage atlas (ALPHAMAP) or a signed distance field (SDFMAP).
#ifdef COMPILEVS
uniform vec2 cUIScale;
uniform vec2 cUIOffset;

in vec3 iPos;
in vec4 iColor;
in vec2 iTexCoord;
out vec4 vColor;
out vec2 vTexCoord;

void main()
{
    gl_Position = vec4(iPos.xy * cUIScale + cUIOffset, 0.0, 1.0);
    vColor = iColor;
    vTexCoord = iTexCoord;
}
#endif

#ifdef COMPILEPS
in vec4 vColor;
in vec2 vTexCoord;
out vec4 fragColor;
#if defined(DIFFMAP) || defined(ALPHAMAP) || defined(SDFMAP)
uniform sampler2D sDiffMap;
#endif

void main()
{
#if defined(DIFFMAP)
    fragColor = vColor * texture(sDiffMap, vTexCoord);
#elif defined(ALPHAMAP)
    fragColor = vec4(vColor.rgb, vColor.a * texture(sDiffMap, vTexCoord).r);
#elif defined(SDFMAP)
    // The edge is at 0.5; smooth over about one screen pixel whatever the scale.
    float distance = texture(sDiffMap, vTexCoord).r;
    float width = max(fwidth(distance), 0.001);
    fragColor = vec4(vColor.rgb, vColor.a * smoothstep(0.5 - width, 0.5 + width, distance));
#else
    fragColor = vColor;
#endif
}
#endif
