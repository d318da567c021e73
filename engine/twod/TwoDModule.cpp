/*
 * Hands the context to the RegisterObject of each 2D class in turn, so one call to RegisterTypes
 * registers the whole list. It keeps no state of its own. A class added to the module needs its
 * own line here to be registered along with the others.
 */
#include "twod/TwoDModule.h"

#include "twod/AnimatedSprite2D.h"
#include "twod/AnimationSet2D.h"
#include "twod/ParticleEffect2D.h"
#include "twod/ParticleEmitter2D.h"
#include "twod/Renderer2D.h"
#include "twod/Sprite2D.h"
#include "twod/SpriteSheet2D.h"
#include "twod/StaticSprite2D.h"
#include "twod/TileMap2D.h"
#include "twod/TileMapLayer2D.h"
#include "twod/TmxFile2D.h"

namespace Kelo::TwoDModule
{

void RegisterTypes(Context* context)
{
    Sprite2D::RegisterObject(context);
    SpriteSheet2D::RegisterObject(context);
    AnimationSet2D::RegisterObject(context);
    Renderer2D::RegisterObject(context);
    StaticSprite2D::RegisterObject(context);
    AnimatedSprite2D::RegisterObject(context);
    ParticleEffect2D::RegisterObject(context);
    ParticleEmitter2D::RegisterObject(context);
    TmxFile2D::RegisterObject(context);
    TileMap2D::RegisterObject(context);
    TileMapLayer2D::RegisterObject(context);
}

} // namespace Kelo::TwoDModule
