#pragma once

#include "framework/Sample.h"

#include <vector>

namespace Kelo
{

class VertexBuffer;

/// Nine boxes that wobble: every frame each box's vertices are recomputed from the box model as
/// loaded and written into that box's own cloned vertex buffer. Above them floats a pyramid whose
/// model is built entirely in code. Free-look camera, space switches the wobbling.
class DynamicGeometry : public Sample
{
    KELO_OBJECT(DynamicGeometry, Sample);

public:
    static constexpr float MOVE_SPEED = 20.0f;
    static constexpr float MOUSE_SENSITIVITY = 0.1f;

    explicit DynamicGeometry(Context* context);

    void Start() override;

    bool IsAnimating() const { return animate; }
    float GetAnimTime() const { return animTime; }
    const std::vector<Vector3>& GetOriginalVertices() const { return originalVertices; }
    const std::vector<unsigned>& GetVertexDuplicates() const { return vertexDuplicates; }
    const std::vector<SharedPtr<VertexBuffer>>& GetAnimatingBuffers() const { return animatingBuffers; }

    /// Whether a vertex buffer can be rewritten the way AnimateObjects does: a position of three
    /// floats at offset 0 and a CPU copy to read from.
    static bool HasAnimatableLayout(const VertexBuffer* buffer);
    /// For each vertex, the first vertex at the same position (itself when none comes before).
    static std::vector<unsigned> FindVertexDuplicates(const std::vector<Vector3>& positions);

private:
    void CreateScene();
    void CreateInstructions();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void AnimateObjects(float timeStep);
    /// The pyramid: 18 vertices with computed face normals, 18 indices, one geometry.
    void CreateFromScratchObject();
    void HandleUpdate(StringHash eventType, VariantMap& eventData);

    bool animate{true};
    float animTime{0.0f};
    std::vector<unsigned char> originalVertexData;
    std::vector<Vector3> originalVertices;
    std::vector<unsigned> vertexDuplicates;
    std::vector<SharedPtr<VertexBuffer>> animatingBuffers;
    /// Bytes per vertex of the loaded box model.
    unsigned vertexSize{0};
    /// Reused each frame for the rewritten bytes of one buffer.
    std::vector<unsigned char> newVertexData;
};

} // namespace Kelo
