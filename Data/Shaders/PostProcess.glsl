// Shared by the post-process quads: a triangle that covers the viewport and the position on the
// screen (0..1, top row first, as every texture in the engine is stored).
#ifdef COMPILEVS
in vec3 iPos;
// 1 when drawing into a texture, -1 for the bottom-up back buffer.
uniform float cQuadFlipY;
out vec2 vScreenPos;

void QuadVertex()
{
    gl_Position = vec4(iPos.xy, 0.0, 1.0);
    vScreenPos = vec2(0.5 + 0.5 * iPos.x, 0.5 + 0.5 * iPos.y * cQuadFlipY);
}
#endif

#ifdef COMPILEPS
in vec2 vScreenPos;

float GetLuma(vec3 rgb)
{
    return dot(rgb, vec3(0.299, 0.587, 0.114));
}

// One texel of a sampler, from its own size: every input may have its own resolution.
vec2 GetTexelSize(sampler2D tex)
{
    return 1.0 / vec2(textureSize(tex, 0));
}
#endif
