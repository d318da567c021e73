#pragma once

#include "models/Mesh.h"
#include "models/Rig.h"

namespace Kelo::AssetGen
{

/// The character's skeleton in bind pose: standing, arms hanging slightly away from the body, facing +Z,
/// feet on y = 0. Axes: every bone's +X runs towards its child; the trunk and head have +Y forward and
/// +Z to the character's right; legs +Y forward and +Z to the left; arms +Y backward and +Z to the right.
/// So a positive turn about a knee's or elbow's -Z bends it the natural way.
const Rig& GetJackRig();

/// Sides around each limb, head and shoe of the full-detail body (the torso has twice as many).
constexpr unsigned JACK_SEGMENTS = 16;
/// The coarser level of detail: half the sides, the same outline and skinning.
constexpr unsigned JACK_COARSE_SEGMENTS = 8;
/// Distance from which the coarser level shows (shadows cast with it from any distance).
constexpr float JACK_COARSE_DISTANCE = 30.0f;

/// The skinned body mesh in bind pose (vertices bound to one or two bones of GetJackRig()), with
/// `segments` sides around each round part.
Mesh BuildJackMesh(unsigned segments = JACK_SEGMENTS);

/// Texture regions of the character (u0, v0, u1, v1), v = 0 at the top of the image.
struct UVRect
{
    float u0, v0, u1, v1;
};
constexpr UVRect JACK_UV_HEAD{0.0f, 0.0f, 0.5f, 0.35f};
constexpr UVRect JACK_UV_SKIN{0.0f, 0.35f, 0.5f, 0.5f};
constexpr UVRect JACK_UV_SHIRT{0.5f, 0.0f, 1.0f, 0.5f};
constexpr UVRect JACK_UV_TROUSERS{0.0f, 0.5f, 0.5f, 1.0f};
constexpr UVRect JACK_UV_SHOES{0.5f, 0.5f, 1.0f, 1.0f};

} // namespace Kelo::AssetGen
