// Sky box: the cube map looked up by the direction from the box centre. The vertex stage puts the
// box on the far plane, so it is drawn only where nothing else is and is never clipped by depth.
#ifdef COMPILEVS
uniform mat4 cViewProj;
uniform mat4x3 cModel;

in vec3 iPos;
out vec3 vTexCoord;

void main()
{
    // The model matrix is centred on the camera: its rotation and scale place the box.
    vec4 clipPos = cViewProj * vec4(cModel * vec4(iPos, 1.0), 1.0);
    gl_Position = clipPos.xyww;
    // The sky lies beyond any clip plane (reflections): never cut it.
    gl_ClipDistance[0] = 1.0;
    // The box's own space: the sky turns with its node.
    vTexCoord = iPos;
}
#endif

#ifdef COMPILEPS
uniform vec4 cMatDiffColor;
uniform samplerCube sEnvMap;

in vec3 vTexCoord;
out vec4 fragColor;

void main()
{
    fragColor = cMatDiffColor * texture(sEnvMap, vTexCoord);
}
#endif
