#include "twod/Drawable2D.h"

#include "core/Context.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "twod/Renderer2D.h"

namespace Kelo
{

Drawable2D::Drawable2D(Context* context) : Drawable(context, DRAWABLE_GEOMETRY2D)
{
}

Drawable2D::~Drawable2D() = default;

void Drawable2D::RegisterObject(Context*)
{
    // Abstract: the concrete sprites register the shared attributes.
}

void Drawable2D::OnSceneSet(Scene* scene)
{
    Drawable::OnSceneSet(scene);
    // The renderer is created with the first 2D drawable of a scene; it is not saved with it.
    if (scene && !scene->GetComponent<Renderer2D>())
    {
        auto* renderer = scene->CreateComponent<Renderer2D>(LOCAL);
        renderer->SetTemporary(true);
    }
}

void Drawable2D::OnMarkedDirty(Node* node)
{
    Drawable::OnMarkedDirty(node);
    sourceBatchesDirty_ = true;
}

void Drawable2D::SetLayer(int layer)
{
    layer_ = layer;
}

void Drawable2D::SetOrderInLayer(int orderInLayer)
{
    orderInLayer_ = orderInLayer;
}

const std::vector<SourceBatch2D>& Drawable2D::GetSourceBatches2D()
{
    if (sourceBatchesDirty_)
    {
        sourceBatchesDirty_ = false;
        UpdateSourceBatches();
    }
    return sourceBatches2D_;
}

} // namespace Kelo
