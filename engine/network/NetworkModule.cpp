/*
 * Gives a context its Network, creating it only when none is registered yet.
 */
#include "network/NetworkModule.h"

#include "core/Context.h"
#include "network/Network.h"

namespace Kelo::NetworkModule
{

Network* Setup(Context* context)
{
    auto* network = context->GetSubsystem<Network>();
    if (!network)
    {
        network = new Network(context);
        // Without this, the next call would create a second one.
        context->RegisterSubsystem(network);
    }
    return network;
}

} // namespace Kelo::NetworkModule
