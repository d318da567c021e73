#pragma once

namespace Kelo
{

class Context;
class Network;

/// The network module as the engine's module registry runs it. It registers no types: messages
/// and replication carry attributes of the other modules' classes.
namespace NetworkModule
{
/// Registers the Network subsystem unless the context has one; it hooks into the frame by itself.
/// Returns the context's network.
Network* Setup(Context* context);
} // namespace NetworkModule

} // namespace Kelo
