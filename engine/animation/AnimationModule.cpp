/*
 * Passes the context to the registration functions of three animation types: the animation itself
 * first, then the model and the controller.
 */
#include "animation/AnimationModule.h"

#include "animation/AnimatedModel.h"
#include "animation/Animation.h"
#include "animation/AnimationController.h"
#include "core/Context.h"

namespace Kelo::AnimationModule
{

void RegisterTypes(Context* context)
{
    Animation::RegisterObject(context);
    AnimatedModel::RegisterObject(context);
    AnimationController::RegisterObject(context);
}

} // namespace Kelo::AnimationModule
