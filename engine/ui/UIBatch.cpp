/*
 * Turns a stream of quads into a small number of draw batches over one shared vertex array.
 * SetState only records the wanted state; Current opens a batch when a quad actually arrives, so a
 * state change with no quad after it leaves no empty batch behind. Each batch names its vertices
 * by start and count, which works because quads are appended to the last batch only.
 */
#include "ui/UIBatch.h"

namespace Kelo
{

void UIBatchList::SetState(Texture* texture, UITextureMode mode, BlendMode blendMode, const IntRect& scissor)
{
    if (texture != texture_ || mode != mode_ || blendMode != blendMode_ || scissor != scissor_)
    {
        texture_ = texture;
        mode_ = mode;
        blendMode_ = blendMode;
        scissor_ = scissor;
        dirty_ = true;
    }
}

UIBatch& UIBatchList::Current()
{
    // The empty check matters after Clear, which drops the batches but leaves dirty_ alone:
    // without it back() could run on an empty vector.
    if (dirty_ || batches_.empty())
    {
        const UIBatch* last = batches_.empty() ? nullptr : &batches_.back();
        // Going back to the previous state right after a change still merges.
        if (!last || last->texture != texture_ || last->textureMode != mode_ || last->blendMode != blendMode_ ||
            last->scissor != scissor_)
        {
            UIBatch batch;
            batch.texture = texture_;
            batch.textureMode = mode_;
            batch.blendMode = blendMode_;
            batch.scissor = scissor_;
            // The batch starts where the array ends now; with two quads stored that is vertex 12.
            batch.vertexStart = static_cast<unsigned>(vertices_.size());
            batches_.push_back(batch);
        }
        dirty_ = false;
    }
    return batches_.back();
}

// A quad that merely touches the scissor edge is dropped too, and returns before Current can open
// a batch for it.
void UIBatchList::AddQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                          unsigned color)
{
    // Fully clipped quads cost nothing downstream.
    if (x1 <= scissor_.left_ || x0 >= scissor_.right_ || y1 <= scissor_.top_ || y0 >= scissor_.bottom_)
        return;
    UIBatch& batch = Current();
    vertices_.push_back({x0, y0, 0.0f, color, u0, v0});
    vertices_.push_back({x1, y0, 0.0f, color, u1, v0});
    vertices_.push_back({x1, y1, 0.0f, color, u1, v1});
    vertices_.push_back({x0, y0, 0.0f, color, u0, v0});
    vertices_.push_back({x1, y1, 0.0f, color, u1, v1});
    vertices_.push_back({x0, y1, 0.0f, color, u0, v1});
    // The reference is still valid here, since the pushes grow vertices_ and not batches_.
    batch.vertexCount += 6;
}

void UIBatchList::AddQuad(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& d, float u0, float v0,
                          float u1, float v1, unsigned color)
{
    UIBatch& batch = Current();
    vertices_.push_back({a.x_, a.y_, 0.0f, color, u0, v0});
    vertices_.push_back({b.x_, b.y_, 0.0f, color, u1, v0});
    vertices_.push_back({c.x_, c.y_, 0.0f, color, u1, v1});
    vertices_.push_back({a.x_, a.y_, 0.0f, color, u0, v0});
    vertices_.push_back({c.x_, c.y_, 0.0f, color, u1, v1});
    vertices_.push_back({d.x_, d.y_, 0.0f, color, u0, v1});
    batch.vertexCount += 6;
}

} // namespace Kelo
