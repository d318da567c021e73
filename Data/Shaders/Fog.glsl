// Linear fog by view depth: 1 = no fog at the fog start, 0 = full fog at the fog end.
// cFogParams: start, end, 1 / (end - start).
uniform vec4 cFogColor;
uniform vec4 cFogParams;

float GetFogFactor(float depth)
{
    return clamp((cFogParams.y - depth) * cFogParams.z, 0.0, 1.0);
}

// Passes that add light on top fade to black instead, so the fog colour is not added twice.
vec3 GetFog(vec3 color, float fogFactor)
{
    return mix(cFogColor.rgb, color, fogFactor);
}

vec3 GetLitFog(vec3 color, float fogFactor)
{
    return color * fogFactor;
}
