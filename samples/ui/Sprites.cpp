/*
 * Fills the UI with sprites of random place, angle, size, tint and velocity, then drifts and spins
 * them on each update event. CreateSprites puts every sprite both under the UI root, which shows
 * it, and in the sprites vector, which MoveSprites walks. Movement and spin are scaled by the time
 * step, so their speed does not depend on the frame rate.
 */
#include "samples/ui/Sprites.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "graphics/Texture2D.h"
#include "math/Random.h"
#include "resource/ResourceCache.h"
#include "ui/Sprite.h"
#include "ui/UI.h"

namespace Kelo
{

KELO_SAMPLE(Sprites) = {
    .id = "Sprites",
    .title = "Sprites",
    .description = "One hundred UI sprites drifting and spinning",
    .tags = {"ui", "sprites"},
    .factory = &MakeSample<Sprites>,
    .patch = {.hidden = {"Hat0"}},
};

Sprites::Sprites(Context* context) : Sample(context, SpritesDescriptor)
{
}

void Sprites::Start()
{
    SampleStart();
    CreateSprites();
    SubscribeToEvents();
}

void Sprites::CreateSprites()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* graphics = GetSubsystem<Graphics>();
    auto* ui = GetSubsystem<UI>();
    // Returning here leaves the vector empty, so the later updates have nothing to move.
    if (!ui || !graphics)
        return;
    auto* decalTex = cache->GetResource<Texture2D>("Textures/KeloDecal.dds");
    const float width = static_cast<float>(graphics->GetWidth());
    const float height = static_cast<float>(graphics->GetHeight());

    for (unsigned i = 0; i < numSprites; ++i)
    {
        SharedPtr<Sprite> sprite(new Sprite(context_));
        sprite->SetTexture(decalTex);
        // The draws keep this order so that a seed gives the same picture.
        const float x = Random() * width;
        const float y = Random() * height;
        sprite->SetPosition(Vector2(x, y));
        sprite->SetSize(IntVector2(128, 128));
        // Half the 128 pixel size, so position, rotation and scale all work about the sprite's
        // centre.
        sprite->SetHotSpot(IntVector2(64, 64));
        sprite->SetRotation(Random() * 360.0f);
        // Between 0.5 and 1.5, so the 128 pixel sprites show at about 64 to 192 pixels.
        sprite->SetScale(Random(1.0f) + 0.5f);
        // Each channel stays between 0.5 and 1, since a dark tint would hardly show with additive
        // blending.
        const float r = Random(0.5f) + 0.5f;
        const float g = Random(0.5f) + 0.5f;
        const float b = Random(0.5f) + 0.5f;
        sprite->SetColor(Color(r, g, b, 1.0f));
        sprite->SetBlendMode(BLEND_ADD);
        // From -100 to 100 on each axis: a draw of 150 gives 50, a draw of 20 gives -80.
        const float vx = Random(200.0f) - 100.0f;
        const float vy = Random(200.0f) - 100.0f;
        sprite->SetVar(VAR_VELOCITY, Vector2(vx, vy));

        ui->GetRoot()->AddChild(sprite);
        sprites.push_back(sprite);
    }
}

void Sprites::MoveSprites(float timeStep)
{
    auto* graphics = GetSubsystem<Graphics>();
    if (!graphics)
        return;
    // Read again on every call, so the sprites wrap at the new edges after a resize.
    const float width = static_cast<float>(graphics->GetWidth());
    const float height = static_cast<float>(graphics->GetHeight());

    for (const SharedPtr<Sprite>& sprite : sprites)
    {
        sprite->SetRotation(sprite->GetRotation() + ROTATION_SPEED * timeStep);
        // With a width of 800, a sprite at x 795 moving at 100 for 0.1 seconds reaches 805 and
        // reappears at 5. The position is that of the centre, so half the sprite is already past
        // the edge when it jumps.
        Vector2 newPos = sprite->GetPosition() + sprite->GetVar(VAR_VELOCITY).GetVector2() * timeStep;
        // One window size per frame: a sprite far outside after a resize comes back gradually.
        if (newPos.x_ >= width)
            newPos.x_ -= width;
        else if (newPos.x_ < 0.0f)
            newPos.x_ += width;
        if (newPos.y_ >= height)
            newPos.y_ -= height;
        else if (newPos.y_ < 0.0f)
            newPos.y_ += height;
        sprite->SetPosition(newPos);
    }
}

void Sprites::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &Sprites::HandleUpdate);
}

void Sprites::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveSprites(eventData[Update::P_TIMESTEP].GetFloat());
}

} // namespace Kelo
