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
    // Only takes effect while Graphics has the clip plane enabled; ES has no user clip planes.
#ifndef GL_ES
    gl_ClipDistance[0] = dot(cClipPlane, clipPos);
#endif
    return clipPos;
}

vec4 GetClipPos(vec3 localPos)
{
    return GetClipPosFromWorld(GetModelMatrix() * vec4(localPos, 1.0));
}

#ifdef BILLBOARD
// Billboards: iPos is the quad's centre, iTexCoord1.xy the corner's offset in the quad's plane
// (size, rotation and scale already applied), iTexCoord1.z the face-camera mode and the direction
// mode's axis comes in the normal. The axes are built from the camera of the view being drawn,
// so every view sees the quads turned towards itself.
uniform mat4x3 cViewInv;
in vec4 iTexCoord1;

vec3 GetBillboardPos(mat4x3 model, vec3 center, vec3 direction, out vec3 normal)
{
    vec3 worldCenter = model * vec4(center, 1.0);
    vec3 camRight = cViewInv[0];
    vec3 camUp = cViewInv[1];
    vec3 camForward = cViewInv[2];
    vec3 camPos = cViewInv[3];
    const vec3 worldUp = vec3(0.0, 1.0, 0.0);
    int mode = int(iTexCoord1.z + 0.5);
    vec3 right;
    vec3 up;
    if (mode == 0)
    {
        right = normalize(mat3(model)[0]);
        up = normalize(mat3(model)[1]);
    }
    else if (mode == 1)
    {
        right = normalize(camRight);
        up = normalize(camUp);
    }
    else if (mode == 2 || mode == 4)
    {
        vec3 forward = mode == 2 ? camForward : worldCenter - camPos;
        forward.y = 0.0;
        if (dot(forward, forward) < 1e-8)
            forward = vec3(camUp.x, 0.0, camUp.z);
        forward = normalize(forward);
        right = vec3(forward.z, 0.0, -forward.x);
        up = worldUp;
    }
    else if (mode == 3)
    {
        vec3 forward = worldCenter - camPos;
        forward = dot(forward, forward) < 1e-8 ? camForward : normalize(forward);
        right = cross(worldUp, forward);
        right = dot(right, right) < 1e-8 ? normalize(camRight) : normalize(right);
        up = cross(forward, right);
    }
    else
    {
        up = normalize(mat3(model) * direction);
        right = cross(camPos - worldCenter, up);
        right = dot(right, right) < 1e-8 ? normalize(camRight) : normalize(right);
    }
    normal = normalize(cross(up, right));
    return worldCenter + right * iTexCoord1.x + up * iTexCoord1.y;
}
#endif

// Normals and tangents by the model's rotation and scale (the renderer's scales are near uniform).
vec3 GetWorldNormal(mat4x3 model, vec3 normal)
{
    return normalize(mat3(model) * normal);
}
