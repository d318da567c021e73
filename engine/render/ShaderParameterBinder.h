#pragma once

#include "core/StringHash.h"

namespace Kelo
{

class Camera;
class Graphics;
class Light;
class Material;
class Renderer;
class Scene;
class ShaderProgram;
class Texture;
class Variant;
class Zone;
struct Batch;
struct LightBatchQueue;

/// Sets a shader parameter of the current program from a material's or render path's value.
void SetVariantShaderParameter(Graphics* graphics, StringHash name, const Variant& value);

/// Gives the current shader program what a batch draws with: the camera's, zone's, light's and
/// material's parameters and the textures that go with them. Batches sorted by state share most of
/// these, so only what differs from the last batch is sent.
class ShaderParameterBinder
{
public:
    /// The renderer gives the default zone and light ramp, the scene its elapsed time.
    void Define(Graphics* graphics, Renderer* renderer, Scene* scene);
    /// Sends the batch's parameters to program, which must be current. A program other than the
    /// last one starts with nothing known.
    void Bind(const Batch& batch, const Camera* camera, ShaderProgram* program, bool setModelTransform);

    /// Forgets the parameter values sent, as when another camera's pass or a shadow map drew in
    /// between.
    void ResetParameters();
    /// Also forgets the program and the material textures, as when a scene pass bound textures of
    /// its own.
    void ResetProgram();
    /// Forgets everything, the light ramp included, as when every texture unit was unbound.
    void ResetAll();

private:
    Graphics* graphics_{nullptr};
    Renderer* renderer_{nullptr};
    Scene* scene_{nullptr};

    ShaderProgram* lastProgram_{nullptr};
    const Camera* lastCamera_{nullptr};
    const Zone* lastZone_{nullptr};
    const LightBatchQueue* lastLightQueue_{nullptr};
    const Material* lastMaterial_{nullptr};
    unsigned lastMaterialVersion_{0};
    const Material* lastTextureMaterial_{nullptr};
    const Texture* lastRampTexture_{nullptr};
};

} // namespace Kelo
