#pragma once

namespace Kelo
{

/// Area id of ordinary walkable ground; NavArea and OffMeshConnection use 1 to MAX_AREA_ID.
inline constexpr unsigned char DEFAULT_AREA_ID = 0;
inline constexpr unsigned char MAX_AREA_ID = 62;
/// Polygon flag every walkable polygon carries; query filters include it by default.
inline constexpr unsigned short WALKABLE_POLY_FLAG = 0x1;

/// Where a crowd agent stands (from the crowd simulation).
enum CrowdAgentState
{
    /// Not in a crowd, or off the mesh (no polygon near enough to its position).
    CA_STATE_INVALID = 0,
    CA_STATE_WALKING,
    /// Traversing an off-mesh connection.
    CA_STATE_OFFMESH
};

/// What a crowd agent is heading for.
enum CrowdTargetState
{
    CA_TARGET_NONE = 0,
    CA_TARGET_FAILED,
    CA_TARGET_VALID,
    CA_TARGET_REQUESTING,
    CA_TARGET_WAITINGFORQUEUE,
    CA_TARGET_WAITINGFORPATH,
    CA_TARGET_VELOCITY
};

/// How carefully an agent steers around the others (the crowd's obstacle avoidance presets).
enum CrowdAgentAvoidanceQuality
{
    AVOIDANCE_LOW = 0,
    AVOIDANCE_MEDIUM,
    AVOIDANCE_GOOD,
    AVOIDANCE_HIGH
};

/// How strongly an agent pushes the others aside (separation weight presets).
enum NavigationPushiness
{
    PUSHINESS_LOW = 0,
    PUSHINESS_MEDIUM,
    PUSHINESS_HIGH,
    PUSHINESS_NONE
};

} // namespace Kelo
