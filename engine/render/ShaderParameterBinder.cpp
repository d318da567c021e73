/*
 * Sends a batch's camera, zone, light and material values to the current shader program, skipping
 * a group when its source is the one last sent. Define supplies the objects that Bind works with,
 * so it has to run first. Bind then compares the batch with the last... pointers, and the three
 * reset methods clear ever larger sets of them. The comparison is by address, with a version
 * number added for material parameters, so a camera, zone or light queue changed in place goes out
 * again only after a reset.
 */
#include "render/ShaderParameterBinder.h"

#include "core/Variant.h"
#include "graphics/Graphics.h"
#include "graphics/Texture2D.h"
#include "render/Batch.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "render/Zone.h"
#include "scene/Scene.h"

namespace Kelo
{

namespace
{
const StringHash PSP_LIGHTCOLOR("LightColor");
const StringHash PSP_LIGHTPOS("LightPos");
const StringHash PSP_LIGHTDIR("LightDir");
const StringHash PSP_SPOTPARAMS("SpotParams");
const StringHash VSP_DEPTHPLANE("DepthPlane");
// The index matches shadowMatrices_ of the light queue, which lets Bind send the four in a loop.
const StringHash PSP_LIGHTMATRICES[4] = {StringHash("LightMatrix0"), StringHash("LightMatrix1"),
                                         StringHash("LightMatrix2"), StringHash("LightMatrix3")};
const StringHash PSP_SHADOWSPLITS("ShadowSplits");
const StringHash PSP_SHADOWPARAMS("ShadowParams");
const StringHash PSP_SHADOWMAPINVSIZE("ShadowMapInvSize");
const StringHash PSP_SHADOWTEXELSIZES("ShadowTexelSizes");

} // namespace

// Switches on the stored type so that the matching SetShaderParameter overload is chosen. A type
// without a case is skipped silently and the program keeps the value it had.
void SetVariantShaderParameter(Graphics* graphics, StringHash name, const Variant& value)
{
    switch (value.GetType())
    {
    case VAR_BOOL:
        graphics->SetShaderParameter(name, value.GetBool());
        break;
    case VAR_INT:
        graphics->SetShaderParameter(name, value.GetInt());
        break;
    // Doubles are narrowed to float here and share its overload.
    case VAR_FLOAT:
    case VAR_DOUBLE:
        graphics->SetShaderParameter(name, value.GetFloat());
        break;
    case VAR_VECTOR2:
        graphics->SetShaderParameter(name, value.GetVector2());
        break;
    case VAR_VECTOR3:
        graphics->SetShaderParameter(name, value.GetVector3());
        break;
    case VAR_VECTOR4:
        graphics->SetShaderParameter(name, value.GetVector4());
        break;
    case VAR_COLOR:
        graphics->SetShaderParameter(name, value.GetColor());
        break;
    case VAR_MATRIX3:
        graphics->SetShaderParameter(name, value.GetMatrix3());
        break;
    case VAR_MATRIX3X4:
        graphics->SetShaderParameter(name, value.GetMatrix3x4());
        break;
    case VAR_MATRIX4:
        graphics->SetShaderParameter(name, value.GetMatrix4());
        break;
    default:
        break;
    }
}

// Keeps plain pointers without owning them, so all three must outlive the binder's use of them.
// The scene may be null. The last-sent state is untouched: a new scene's elapsed time goes out
// with the next camera update.
void ShaderParameterBinder::Define(Graphics* graphics, Renderer* renderer, Scene* scene)
{
    graphics_ = graphics;
    renderer_ = renderer;
    scene_ = scene;
}

// The program check has to come first because it invalidates the groups tested after it. The batch
// needs a material, which is dereferenced without a null test.
void ShaderParameterBinder::Bind(const Batch& batch, const Camera* camera, ShaderProgram* program,
                                 bool setModelTransform)
{
    // Parameter values belong to a program, while textures stay on their units across a switch.
    // That is why only the parameter records are dropped and the texture ones survive.
    if (program != lastProgram_)
    {
        ResetParameters();
        lastProgram_ = program;
    }

    if (camera != lastCamera_)
    {
        const Matrix3x4& view = camera->GetView();
        const Matrix3x4 world = camera->GetEffectiveWorldTransform();
        const Vector3 cameraPos = world.Translation();
        // Normalized because the effective transform may carry scale, which would distort the
        // depths computed from the plane below.
        const Vector3 forward = (world.ToMatrix3() * Vector3::FORWARD).Normalized();
        graphics_->SetShaderParameter(VSP_VIEWPROJ, camera->GetProjection() * view);
        graphics_->SetShaderParameter(VSP_VIEW, view);
        graphics_->SetShaderParameter(VSP_VIEWINV, world);
        graphics_->SetShaderParameter(VSP_CAMERAPOS, cameraPos);
        // The dot product of this plane with (point, 1) is the depth along the view direction. A
        // camera at (0, 0, 10) looking along (0, 0, 1) gives (0, 0, 1, -10), so a point at z = 25
        // has depth 15.
        graphics_->SetShaderParameter(VSP_DEPTHPLANE, Vector4(forward, -forward.Dot(cameraPos)));
        graphics_->SetShaderParameter(PSP_ELAPSEDTIME, scene_ ? scene_->GetElapsedTime() : 0.0f);
        graphics_->SetShaderParameter(PSP_FARCLIP, camera->GetFarClip());
        lastCamera_ = camera;
    }

    // Sent on every call that asks for it, with no comparison to the last batch. A skinned batch
    // points to an array of 3x4 matrices, 12 floats each, so 2 matrices make 24 floats.
    if (setModelTransform && batch.worldTransform_)
    {
        if (batch.geometryType_ == GEOM_SKINNED)
            graphics_->SetShaderParameter(VSP_SKINMATRICES, batch.worldTransform_->Data(),
                                          12 * batch.numWorldTransforms_);
        else
            graphics_->SetShaderParameter(VSP_MODEL, *batch.worldTransform_);
    }

    if (batch.zone_ != lastZone_)
    {
        const Zone* zone = batch.zone_ ? batch.zone_ : renderer_->GetDefaultZone();
        graphics_->SetShaderParameter(PSP_AMBIENTCOLOR, zone->GetAmbientColor());
        graphics_->SetShaderParameter(PSP_FOGCOLOR, zone->GetFogColor());
        const float fogStart = zone->GetFogStart();
        // An end at or below the start is raised to the start plus M_EPSILON. The third component
        // is the reciprocal of the range: start 100 and end 300 give 1 / 200 = 0.005.
        const float fogEnd = Max(zone->GetFogEnd(), fogStart + M_EPSILON);
        graphics_->SetShaderParameter(PSP_FOGPARAMS, Vector4(fogStart, fogEnd, 1.0f / (fogEnd - fogStart), 0.0f));
        lastZone_ = batch.zone_;
    }

    // Compared by queue rather than by light, since the shadow data lives in the queue. A batch
    // without a queue or light sends nothing, and the previous light's values stay in the program.
    if (batch.lightQueue_ != lastLightQueue_)
    {
        if (const Light* light = batch.lightQueue_ ? batch.lightQueue_->light_ : nullptr)
        {
            const Color color = light->GetEffectiveColor();
            // The fourth component carries the specular intensity in place of the colour's alpha.
            graphics_->SetShaderParameter(PSP_LIGHTCOLOR,
                                          Vector4(color.r_, color.g_, color.b_, light->GetSpecularIntensity()));
            const Vector3 position = light->GetNode() ? light->GetNode()->GetWorldPosition() : Vector3::ZERO;
            // The floor keeps the reciprocal finite for a zero range. A range of 20 sends 0.05.
            const float range = Max(light->GetRange(), M_EPSILON);
            graphics_->SetShaderParameter(PSP_LIGHTPOS, Vector4(position, 1.0f / range));
            graphics_->SetShaderParameter(PSP_LIGHTDIR, light->GetDirection());
            // The field of view is the full cone angle, hence the half. The inner cone is 80% of
            // it: 60 degrees gives half angles of 30 and 24, cosines of about 0.866 and 0.914, and
            // a scale of about 21. Then (cosine - cosOuter) * scale runs from 0 at the outer edge
            // to 1 at the inner one.
            const float cosOuter = Cos(light->GetFov() * 0.5f);
            const float cosInner = Cos(light->GetFov() * 0.5f * 0.8f);
            graphics_->SetShaderParameter(PSP_SPOTPARAMS,
                                          Vector4(cosOuter, 1.0f / Max(cosInner - cosOuter, M_EPSILON), 0.0f, 0.0f));
            if (batch.lightQueue_->shadowMap_)
            {
                const LightBatchQueue& lq = *batch.lightQueue_;
                for (unsigned i = 0; i < 4; ++i)
                    graphics_->SetShaderParameter(PSP_LIGHTMATRICES[i], lq.shadowMatrices_[i]);
                graphics_->SetShaderParameter(PSP_SHADOWSPLITS, lq.shadowSplitDepths_);
                graphics_->SetShaderParameter(PSP_SHADOWPARAMS, lq.shadowParams_);
                graphics_->SetShaderParameter(PSP_SHADOWMAPINVSIZE, lq.shadowMapInvSize_);
                graphics_->SetShaderParameter(PSP_SHADOWTEXELSIZES, lq.shadowTexelSizes_);
                graphics_->SetTexture(TU_SHADOWMAP, lq.shadowMap_);
            }
            // Tracked apart from the queue because different lights can share a ramp, and the
            // binding outlives a program change.
            Texture* ramp = light->GetRampTexture() ? light->GetRampTexture() : renderer_->GetDefaultLightRamp();
            if (ramp != lastRampTexture_)
            {
                graphics_->SetTexture(TU_LIGHTRAMP, ramp);
                lastRampTexture_ = ramp;
            }
        }
        lastLightQueue_ = batch.lightQueue_;
    }

    const Material* material = batch.material_;
    // The version catches a material whose parameters were edited while it stayed the current one.
    if (material != lastMaterial_ || material->GetParametersVersion() != lastMaterialVersion_)
    {
        for (const auto& [name, parameter] : material->GetShaderParameters())
            SetVariantShaderParameter(graphics_, name, parameter.value_);
        lastMaterial_ = material;
        lastMaterialVersion_ = material->GetParametersVersion();
    }
    // Has its own record so that a program switch resends the parameters without binding the same
    // textures again.
    if (material != lastTextureMaterial_)
    {
        for (const auto& [unit, texture] : material->GetTextures())
            graphics_->SetTexture(unit, texture);
        lastTextureMaterial_ = material;
    }
}

// Leaves the program, material texture and ramp records alone, as overwritten parameter values do
// not affect them.
void ShaderParameterBinder::ResetParameters()
{
    lastCamera_ = nullptr;
    lastZone_ = nullptr;
    lastLightQueue_ = nullptr;
    lastMaterial_ = nullptr;
    lastMaterialVersion_ = 0;
}

void ShaderParameterBinder::ResetProgram()
{
    ResetParameters();
    lastProgram_ = nullptr;
    lastTextureMaterial_ = nullptr;
}

// The ramp needs this widest reset because neither of the narrower ones touches its record.
void ShaderParameterBinder::ResetAll()
{
    ResetProgram();
    lastRampTexture_ = nullptr;
}

} // namespace Kelo
