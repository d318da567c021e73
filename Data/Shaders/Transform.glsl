// Shared vertex transform helpers. Matrices are uploaded from row-major data and used as M * v.
uniform mat4 cViewProj;
uniform vec4 cClipPlane;

#ifdef INSTANCED
// Per-instance world transform: three rows of a 3x4 matrix.
in vec4 iTexCoord4;
in vec4 iTexCoord5;
in vec4 iTexCoord6;
mat4x3 GetModelMatrix()
{
    return transpose(mat3x4(iTexCoord4, iTexCoord5, iTexCoord6));
}
#else
uniform mat4x3 cModel;
mat4x3 GetModelMatrix()
{
    return cModel;
}
#endif

vec4 GetClipPos(vec3 localPos)
{
    vec3 worldPos = GetModelMatrix() * vec4(localPos, 1.0);
    vec4 clipPos = cViewProj * vec4(worldPos, 1.0);
    // Only takes effect while Graphics has the clip plane enabled.
    gl_ClipDistance[0] = dot(cClipPlane, clipPos);
    return clipPos;
}
