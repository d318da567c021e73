// Forward lighting. Passes: base (ambient, emissive and fog), litbase (the same plus the first
// light: AMBIENT with PERPIXEL), light (one more light, added, fogged to black). Light type by
// DIRLIGHT, POINTLIGHT or SPOTLIGHT; SPECULAR adds Blinn-Phong highlights with MatSpecColor
// (rgb colour, w power). Surface options: DIFFMAP, NORMALMAP, SPECMAP, EMISSIVEMAP, ENVCUBEMAP,
// ALPHAMASK, VERTEXCOLOR; TERRAINBLEND mixes three detail textures (normal, specular and emissive
// units, repeated DetailTiling times) by the weights in the diffuse unit's red, green and blue. SHADOW darkens the light by its shadow map, SHADOWFILTER 0 (hard), 1 (PCF)
// or 2 (wider PCF).
#ifdef COMPILEVS
#include "Transform.glsl"

in vec3 iPos;
in vec3 iNormal;
in vec2 iTexCoord;
#ifdef NORMALMAP
in vec4 iTangent;
#endif
#ifdef VERTEXCOLOR
in vec4 iColor;
#endif

uniform vec4 cDepthPlane;
uniform vec4 cUOffset;
uniform vec4 cVOffset;

out vec3 vNormal;
out vec4 vWorldPos;
out vec2 vTexCoord;
#ifdef NORMALMAP
out vec3 vTangent;
out vec3 vBitangent;
#endif
#ifdef VERTEXCOLOR
out vec4 vColor;
#endif

void main()
{
    mat4x3 model = GetModelMatrix();
#ifdef BILLBOARD
    vec3 worldPos = GetBillboardPos(model, iPos, iNormal, vNormal);
#else
    vec3 worldPos = model * vec4(iPos, 1.0);
    vNormal = GetWorldNormal(model, iNormal);
#endif
    gl_Position = GetClipPosFromWorld(worldPos);
    // w: depth along the view axis, for fog.
    vWorldPos = vec4(worldPos, dot(cDepthPlane.xyz, worldPos) + cDepthPlane.w);
    vTexCoord = vec2(dot(iTexCoord, cUOffset.xy) + cUOffset.w, dot(iTexCoord, cVOffset.xy) + cVOffset.w);
#ifdef NORMALMAP
    vTangent = normalize(mat3(model) * iTangent.xyz);
    vBitangent = cross(vNormal, vTangent) * iTangent.w;
#endif
#ifdef VERTEXCOLOR
    vColor = iColor;
#endif
}
#endif

#ifdef COMPILEPS
#include "Fog.glsl"

uniform vec4 cMatDiffColor;
uniform vec3 cMatEmissiveColor;
uniform vec3 cMatEnvMapColor;
uniform vec4 cMatSpecColor;
uniform vec4 cAmbientColor;
uniform vec3 cCameraPos;
#ifdef PERPIXEL
uniform vec4 cLightColor;
uniform vec4 cLightPos;
uniform vec3 cLightDir;
uniform vec4 cSpotParams;
uniform sampler2D sLightRampMap;
#endif
#ifdef DIFFMAP
uniform sampler2D sDiffMap;
#endif
#ifdef SHADOW
#include "ShadowLookup.glsl"
#endif
#ifdef NORMALMAP
uniform sampler2D sNormalMap;
#endif
#ifdef SPECMAP
uniform sampler2D sSpecMap;
#endif
#ifdef EMISSIVEMAP
uniform sampler2D sEmissiveMap;
#endif
#ifdef ENVCUBEMAP
uniform samplerCube sEnvCubeMap;
#endif
#ifdef TERRAINBLEND
// Used alone (without DIFFMAP, NORMALMAP, SPECMAP, EMISSIVEMAP): the weights sit in the diffuse
// unit and the three details in the normal, specular and emissive units.
uniform sampler2D sDiffMap;
uniform sampler2D sNormalMap;
uniform sampler2D sSpecMap;
uniform sampler2D sEmissiveMap;
uniform vec2 cDetailTiling;
#endif

in vec3 vNormal;
in vec4 vWorldPos;
in vec2 vTexCoord;
#ifdef NORMALMAP
in vec3 vTangent;
in vec3 vBitangent;
#endif
#ifdef VERTEXCOLOR
in vec4 vColor;
#endif

out vec4 fragColor;

// Ambient, emissive and environment light: what the base passes add.
vec3 GetAmbient(vec3 diffColor, vec3 normal)
{
    vec3 color = cAmbientColor.rgb * diffColor;
#ifdef EMISSIVEMAP
    color += cMatEmissiveColor * texture(sEmissiveMap, vTexCoord).rgb;
#else
    color += cMatEmissiveColor;
#endif
#ifdef ENVCUBEMAP
    vec3 eyeVec = vWorldPos.xyz - cCameraPos;
    color += cMatEnvMapColor * texture(sEnvCubeMap, reflect(eyeVec, normal)).rgb;
#endif
    return color;
}

void main()
{
    vec4 diffColor = cMatDiffColor;
#ifdef DIFFMAP
    vec4 diffInput = texture(sDiffMap, vTexCoord);
#ifdef ALPHAMASK
    if (diffInput.a < 0.5)
        discard;
#endif
    diffColor *= diffInput;
#endif
#ifdef TERRAINBLEND
    vec3 weights = texture(sDiffMap, vTexCoord).rgb;
    weights /= max(weights.r + weights.g + weights.b, 0.0001);
    vec2 detailTexCoord = vTexCoord * cDetailTiling;
    diffColor.rgb *= weights.r * texture(sNormalMap, detailTexCoord).rgb +
                     weights.g * texture(sSpecMap, detailTexCoord).rgb +
                     weights.b * texture(sEmissiveMap, detailTexCoord).rgb;
#endif
#ifdef VERTEXCOLOR
    diffColor *= vColor;
#endif

    vec3 normal = normalize(vNormal);
#ifdef NORMALMAP
    vec3 tangentNormal = texture(sNormalMap, vTexCoord).xyz * 2.0 - 1.0;
    normal = normalize(mat3(normalize(vTangent), normalize(vBitangent), normal) * tangentNormal);
#endif
    float fogFactor = GetFogFactor(vWorldPos.w);

#ifdef PERPIXEL
    vec3 lightDir;
    float atten = 1.0;
#ifdef DIRLIGHT
    lightDir = -cLightDir;
#else
    vec3 lightVec = cLightPos.xyz - vWorldPos.xyz;
    float dist = length(lightVec);
    lightDir = lightVec / max(dist, 0.0001);
    atten = texture(sLightRampMap, vec2(dist * cLightPos.w, 0.5)).r;
#ifdef SPOTLIGHT
    float cosAngle = dot(-lightDir, cLightDir);
    atten *= clamp((cosAngle - cSpotParams.x) * cSpotParams.y, 0.0, 1.0);
#endif
#endif
    float NdotL = max(dot(normal, lightDir), 0.0);
#ifdef SHADOW
    if (NdotL > 0.0)
        atten *= GetShadow(vWorldPos, normal, NdotL);
#endif
    vec3 lightColor = cLightColor.rgb * atten;
    vec3 finalColor = diffColor.rgb * lightColor * NdotL;
#ifdef SPECULAR
    if (NdotL > 0.0)
    {
        vec3 specColor = cMatSpecColor.rgb;
#ifdef SPECMAP
        specColor *= texture(sSpecMap, vTexCoord).rgb;
#endif
        vec3 eyeDir = normalize(cCameraPos - vWorldPos.xyz);
        vec3 halfVec = normalize(eyeDir + lightDir);
        float spec = pow(max(dot(normal, halfVec), 0.0), max(cMatSpecColor.a, 1.0));
        finalColor += specColor * lightColor * (spec * cLightColor.a);
    }
#endif
#ifdef AMBIENT
    finalColor += GetAmbient(diffColor.rgb, normal);
    fragColor = vec4(GetFog(finalColor, fogFactor), diffColor.a);
#else
    fragColor = vec4(GetLitFog(finalColor, fogFactor), diffColor.a);
#endif
#else
    vec3 finalColor = GetAmbient(diffColor.rgb, normal);
    fragColor = vec4(GetFog(finalColor, fogFactor), diffColor.a);
#endif
}
#endif
