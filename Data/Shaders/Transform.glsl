// Shared vertex transform helpers. Matrices are uploaded from row-major data and used as M * v.
uniform mat4 cViewProj;
uniform vec4 cClipPlane;

#if defined(INSTANCED)
// Per-instance world transform: three rows of a 3x4 matrix.
in vec4 iTexCoord4;
in vec4 iTexCoord5;
in vec4 iTexCoord6;
mat4x3 GetModelMatrix()
{
    return transpose(mat3x4(iTexCoord4, iTexCoord5, iTexCoord6));
}
#elif defined(SKINNED)
#ifndef MAXBONES
#define MAXBONES 64
#endif
// Bone matrices (model space, bind pose removed), blended by up to four weights.
uniform mat4x3 cSkinMatrices[MAXBONES];
in vec4 iBlendWeights;
in vec4 iBlendIndices;
mat4x3 GetModelMatrix()
{
    ivec4 idx = ivec4(iBlendIndices);
    return cSkinMatrices[idx.x] * iBlendWeights.x + cSkinMatrices[idx.y] * iBlendWeights.y +
           cSkinMatrices[idx.z] * iBlendWeights.z + cSkinMatrices[idx.w] * iBlendWeights.w;
}
#else
uniform mat4x3 cModel;
mat4x3 GetModelMatrix()
{
    return cModel;
}
#endif

vec4 GetClipPosFromWorld(vec3 worldPos)
{
    vec4 clipPos = cViewProj * vec4(worldPos, 1.0);
    // Only takes effect while Graphics has the clip plane enabled.
    gl_ClipDistance[0] = dot(cClipPlane, clipPos);
    return clipPos;
}

vec4 GetClipPos(vec3 localPos)
{
    return GetClipPosFromWorld(GetModelMatrix() * vec4(localPos, 1.0));
}

// Normals and tangents by the model's rotation and scale (the renderer's scales are near uniform).
vec3 GetWorldNormal(mat4x3 model, vec3 normal)
{
    return normalize(mat3(model) * normal);
}
