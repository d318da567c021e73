/*
 * Builds a small scene around two ways of making geometry in code: clones of a loaded box model
 * whose vertex buffers are rewritten on each animated update, and a pyramid assembled once from a
 * float array. CreateScene copies the box's vertices to the CPU and records which ones coincide.
 * AnimateObjects later derives every new shape from those untouched copies, so the deformation
 * never accumulates. HandleUpdate moves the camera and runs the animation unless space has paused
 * it. If the box's vertex layout does not fit, the buffer list stays empty and the boxes are drawn
 * still.
 */
#include "samples/render/DynamicGeometry.h"

#include "core/CoreEvents.h"
#include "core/Log.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Geometry.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "input/Input.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/StaticModel.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

#include <cstring>

namespace Kelo
{

KELO_SAMPLE(DynamicGeometry) = {
    .id = "DynamicGeometry",
    .title = "Dynamic Geometry",
    .description = "Vertex buffers rewritten every frame",
    .tags = {"rendering", "vertex buffers", "custom geometry"},
    .factory = &MakeSample<DynamicGeometry>,
    .patch = {.buttons = {{"Button0", "Animation", "SPACE", "", false}}},
};

namespace
{
/// The wobble scales each coordinate by 1 +- 0.1 about the model's origin.
constexpr float WOBBLE = 0.1f;

/// The box that holds every shape the wobble can give the original box.
BoundingBox GrowByWobble(const BoundingBox& box)
{
    BoundingBox grown;
    // Which factor gives the outer limit depends on the sign, so both corners are tried with both.
    // A minimum of -0.5 reaches -0.55 at factor 1.1, but a minimum of 0.5 reaches 0.45 at factor
    // 0.9.
    for (float factor : {1.0f - WOBBLE, 1.0f + WOBBLE})
    {
        grown.Merge(box.min_ * factor);
        grown.Merge(box.max_ * factor);
    }
    return grown;
}
} // namespace

DynamicGeometry::DynamicGeometry(Context* context) : Sample(context, DynamicGeometryDescriptor)
{
}

void DynamicGeometry::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    // This must follow CreateScene, because it tests the cameraNode that CreateScene sets at its
    // end.
    SetupViewport();
    SubscribeToEvents();
}

bool DynamicGeometry::HasAnimatableLayout(const VertexBuffer* buffer)
{
    // Twelve bytes are the three position floats. AnimateObjects subtracts that amount from the
    // vertex size to get the length of the rest, so a smaller vertex would make the subtraction
    // wrap around.
    if (!buffer || !buffer->GetShadowData() || buffer->GetVertexSize() < 12)
        return false;
    const VertexElement* position = buffer->GetElement(SEM_POSITION);
    return position && position->type_ == TYPE_VECTOR3 && position->offset_ == 0;
}

std::vector<unsigned> DynamicGeometry::FindVertexDuplicates(const std::vector<Vector3>& positions)
{
    // Every vertex is compared with those before it, so the cost grows with the square of the
    // count; it runs once, at scene creation. Positions A, B, A, B give 0, 1, 0, 1.
    std::vector<unsigned> duplicates(positions.size());
    for (unsigned i = 0; i < positions.size(); ++i)
    {
        duplicates[i] = i;
        // Exact equality: duplicated corners of the box are stored identically.
        for (unsigned j = 0; j < i; ++j)
        {
            if (positions[j] == positions[i])
            {
                // Stopping at the first match gives all copies of a corner the same, lowest index,
                // which AnimateObjects turns into a common phase.
                duplicates[i] = j;
                break;
            }
        }
    }
    return duplicates;
}

void DynamicGeometry::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();

    Node* zoneNode = scene_->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetFogColor(Color(0.2f, 0.2f, 0.2f));
    zone->SetFogStart(200.0f);
    zone->SetFogEnd(300.0f);

    Node* lightNode = scene_->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(-0.6f, -1.0f, -0.8f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetColor(Color(0.4f, 1.0f, 0.4f));
    light->SetSpecularIntensity(1.5f);

    Model* originalModel = cache->GetResource<Model>("Models/Box.mdl");
    if (!originalModel)
    {
        // Returning here also skips the pyramid and the camera, not just the boxes.
        KELO_LOGERROR("Model not found, cannot initialize example scene");
        return;
    }

    Geometry* originalGeometry = originalModel->GetGeometry(0, 0);
    // A missing geometry becomes a null buffer, which HasAnimatableLayout rejects, so this case
    // ends in the error branch below.
    VertexBuffer* buffer = originalGeometry ? originalGeometry->GetVertexBuffer(0) : nullptr;
    const bool animatable = HasAnimatableLayout(buffer);
    if (animatable)
    {
        const unsigned numVertices = buffer->GetVertexCount();
        vertexSize = buffer->GetVertexSize();
        const unsigned char* data = buffer->GetShadowData();
        // Whole vertices are kept, not just positions, because each upload replaces the complete
        // buffer and needs the other attributes too.
        originalVertexData.assign(data, data + (size_t)numVertices * vertexSize);
        for (unsigned i = 0; i < numVertices; ++i)
        {
            Vector3 position;
            // Copying the bytes avoids reading a Vector3 through a pointer that may not be
            // suitably aligned.
            std::memcpy(&position, data + (size_t)i * vertexSize, sizeof(position));
            originalVertices.push_back(position);
        }
        vertexDuplicates = FindVertexDuplicates(originalVertices);
    }
    else
        KELO_LOGERROR("Box model has no CPU copy of positions at the start of each vertex; the boxes stay still");

    for (int y = -1; y <= 1; ++y)
    {
        for (int x = -1; x <= 1; ++x)
        {
            Node* node = scene_->CreateChild("Object");
            // The loop's y runs along the world's Z axis: both loops give -2, 0 and 2, so the
            // boxes form a flat three by three grid.
            node->SetPosition(Vector3(2.0f * (float)x, 0.0f, 2.0f * (float)y));
            auto* object = node->CreateComponent<StaticModel>();
            // Each box needs its own vertex buffer. With a shared one, all boxes would show the
            // shape written last.
            SharedPtr<Model> cloneModel = originalModel->Clone();
            if (!cloneModel)
                continue;
            if (animatable)
            {
                // The boxes bulge by up to a tenth: their bounds grow with them so culling never
                // cuts a box off.
                cloneModel->SetBoundingBox(GrowByWobble(cloneModel->GetBoundingBox()));
                VertexBuffer* cloneBuffer = cloneModel->GetGeometry(0, 0)->GetVertexBuffer(0);
                // Rewritten every frame: storage meant for that.
                cloneBuffer->SetDynamic(true);
                // The position in this list, not the grid position, sets a box's phase in
                // AnimateObjects.
                animatingBuffers.emplace_back(cloneBuffer);
            }
            object->SetModel(cloneModel);
        }
    }

    CreateFromScratchObject();

    // Outside the scene, so the scene does not own it.
    cameraNode = new Node(context_);
    cameraNode->SetPosition(Vector3(0.0f, 2.0f, -20.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(300.0f);
}

void DynamicGeometry::CreateFromScratchObject()
{
    constexpr unsigned numVertices = 18;
    // Six floats per vertex, three vertices per triangle: four sides, then two triangles for the
    // square base. Corners are repeated rather than shared, because a corner needs a different
    // normal on each face it touches.
    float vertexData[numVertices * 6] = {
        // Position             Normal (computed below)
        0.0f, 0.5f,  0.0f,  0.0f,  0.0f,  0.0f,  0.5f,  -0.5f, 0.5f,
        0.0f, 0.0f,  0.0f,  0.5f,  -0.5f, -0.5f, 0.0f,  0.0f,  0.0f,

        0.0f, 0.5f,  0.0f,  0.0f,  0.0f,  0.0f,  -0.5f, -0.5f, 0.5f,
        0.0f, 0.0f,  0.0f,  0.5f,  -0.5f, 0.5f,  0.0f,  0.0f,  0.0f,

        0.0f, 0.5f,  0.0f,  0.0f,  0.0f,  0.0f,  -0.5f, -0.5f, -0.5f,
        0.0f, 0.0f,  0.0f,  -0.5f, -0.5f, 0.5f,  0.0f,  0.0f,  0.0f,

        0.0f, 0.5f,  0.0f,  0.0f,  0.0f,  0.0f,  0.5f,  -0.5f, -0.5f,
        0.0f, 0.0f,  0.0f,  -0.5f, -0.5f, -0.5f, 0.0f,  0.0f,  0.0f,

        0.5f, -0.5f, -0.5f, 0.0f,  0.0f,  0.0f,  0.5f,  -0.5f, 0.5f,
        0.0f, 0.0f,  0.0f,  -0.5f, -0.5f, 0.5f,  0.0f,  0.0f,  0.0f,

        0.5f, -0.5f, -0.5f, 0.0f,  0.0f,  0.0f,  -0.5f, -0.5f, 0.5f,
        0.0f, 0.0f,  0.0f,  -0.5f, -0.5f, -0.5f, 0.0f,  0.0f,  0.0f,
    };
    const unsigned short indexData[numVertices] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

    // One normal per face, so each face is lit flat.
    for (unsigned i = 0; i < numVertices; i += 3)
    {
        // Vertex i starts at float 6 * i and its normal three floats later. For i = 3 the position
        // is at 18 and the normal at 21.
        Vector3& v1 = *reinterpret_cast<Vector3*>(&vertexData[6 * i]);
        Vector3& v2 = *reinterpret_cast<Vector3*>(&vertexData[6 * (i + 1)]);
        Vector3& v3 = *reinterpret_cast<Vector3*>(&vertexData[6 * (i + 2)]);
        Vector3& n1 = *reinterpret_cast<Vector3*>(&vertexData[6 * i + 3]);
        Vector3& n2 = *reinterpret_cast<Vector3*>(&vertexData[6 * (i + 1) + 3]);
        Vector3& n3 = *reinterpret_cast<Vector3*>(&vertexData[6 * (i + 2) + 3]);
        const Vector3 edge1 = v1 - v2;
        const Vector3 edge2 = v1 - v3;
        // The order of the corners decides which way the normal points. In the first triangle the
        // edges are (-0.5, 1, -0.5) and (-0.5, 1, 0.5), their cross product is (1, 0.5, 0), and
        // the normal leans outwards along +X and up.
        n1 = n2 = n3 = edge1.CrossProduct(edge2).Normalized();
    }

    SharedPtr<Model> fromScratchModel(new Model(context_));
    SharedPtr<VertexBuffer> vb(new VertexBuffer(context_));
    SharedPtr<IndexBuffer> ib(new IndexBuffer(context_));
    SharedPtr<Geometry> geom(new Geometry(context_));

    // Shadowed: a CPU copy for ray casts and for restoring the data after a device loss.
    vb->SetShadowed(true);
    // The order and types of these elements must match the rows of vertexData: three position
    // floats, then three normal floats.
    vb->SetSize(numVertices, {VertexElement(TYPE_VECTOR3, SEM_POSITION), VertexElement(TYPE_VECTOR3, SEM_NORMAL)});
    vb->SetData(vertexData);

    ib->SetShadowed(true);
    // The indices are passed as unsigned short, so the large index format stays off.
    ib->SetSize(numVertices, false);
    ib->SetData(indexData);

    geom->SetVertexBuffer(0, vb);
    geom->SetIndexBuffer(ib);
    geom->SetDrawRange(TRIANGLE_LIST, 0, numVertices);

    fromScratchModel->SetNumGeometries(1);
    fromScratchModel->SetGeometry(0, 0, geom);
    // Set by hand from the extremes of vertexData; it has to change along with the corner
    // positions.
    fromScratchModel->SetBoundingBox(BoundingBox(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)));
    fromScratchModel->SetVertexBuffers({vb});
    fromScratchModel->SetIndexBuffers({ib});

    Node* node = scene_->CreateChild("FromScratchObject");
    node->SetPosition(Vector3(0.0f, 3.0f, 0.0f));
    auto* object = node->CreateComponent<StaticModel>();
    object->SetModel(fromScratchModel);
}

void DynamicGeometry::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse/touch to move\n"
                          "Space to toggle animation");
}

void DynamicGeometry::SetupViewport()
{
    // Without the box model there is no camera: the viewport then shows nothing.
    if (cameraNode)
        SetupDefaultViewport();
}

void DynamicGeometry::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &DynamicGeometry::HandleUpdate);
}

void DynamicGeometry::MoveCamera(float timeStep)
{
    FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY);
}

void DynamicGeometry::AnimateObjects(float timeStep)
{
    // Advances by 100 per second and only while animating, so a paused wobble resumes from the
    // shape it stopped at.
    animTime += timeStep * 100.0f;
    const unsigned numVertices = (unsigned)originalVertices.size();
    newVertexData.resize((size_t)numVertices * vertexSize);

    for (unsigned k = 0; k < animatingBuffers.size(); ++k)
    {
        VertexBuffer* buffer = animatingBuffers[k];
        // The gallery counts boxes and vertices from 1.
        const float startPhase = animTime + (float)(k + 1) * 30.0f;
        for (unsigned j = 0; j < numVertices; ++j)
        {
            // Using the duplicate's index moves coinciding corners together; with j itself, the
            // faces would tear apart along their edges. With animTime 50, the first box and
            // duplicate index 0 give 50 + 30 + 10 = 90.
            const float phase = startPhase + (float)(vertexDuplicates[j] + 1) * 10.0f;
            const Vector3& src = originalVertices[j];
            // Each axis gets its own phase offset, so the box changes proportions instead of just
            // size. The factors stay between 0.9 and 1.1, the range GrowByWobble allows for.
            const Vector3 dest(src.x_ * (1.0f + WOBBLE * Sin(phase)), src.y_ * (1.0f + WOBBLE * Sin(phase + 60.0f)),
                               src.z_ * (1.0f + WOBBLE * Sin(phase + 120.0f)));
            unsigned char* out = newVertexData.data() + (size_t)j * vertexSize;
            std::memcpy(out, &dest, sizeof(dest));
            // Normals, texture coordinates and the rest stay as loaded.
            std::memcpy(out + sizeof(dest), originalVertexData.data() + (size_t)j * vertexSize + sizeof(dest),
                        vertexSize - sizeof(dest));
        }
        // The data is complete for this box before it is uploaded, so the next pass can overwrite
        // newVertexData.
        buffer->SetData(newVertexData.data());
    }
}

void DynamicGeometry::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    const float timeStep = eventData[Update::P_TIMESTEP].GetFloat();
    // Read here rather than in the camera controller, so it acts even with the console open.
    if (auto* input = GetSubsystem<Input>())
    {
        if (input->GetKeyPress(KEY_SPACE))
            animate = !animate;
    }
    MoveCamera(timeStep);
    // The camera has already moved by now, so pausing the animation does not stop it.
    if (animate)
        AnimateObjects(timeStep);
}

} // namespace Kelo
