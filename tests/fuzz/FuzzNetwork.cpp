// Network message readers: framing, then every engine payload reader over the payload (controls,
// remote events, identity, replicated attributes of a node).
#include "FuzzSupport.h"

#include "network/NetworkProtocol.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

using namespace Kelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = Fuzz::MakeContext([](Context* c) { SceneModule::RegisterTypes(c); });
    namespace NP = NetworkProtocol;
    NP::DecodedMessage message;
    if (NP::Decode(data, size, message) != NP::DecodeError::None)
        return 0;
    // Each reader runs behind the same decoded-size check the connection makes first.
    auto fitsAfter = [&](unsigned offset)
    { return message.size_ <= offset || NP::FitsDecodedLimit(message.data_ + offset, message.size_ - offset); };
    if (fitsAfter(NP::CONTROLS_MAP_OFFSET))
    {
        MemoryBuffer payload(message.data_, message.size_);
        NP::ControlsUpdate controls;
        NP::ReadControls(payload, controls);
    }
    if (fitsAfter(NP::REMOTEEVENT_MAP_OFFSET))
    {
        MemoryBuffer payload(message.data_, message.size_);
        StringHash type;
        VariantMap eventData;
        NP::ReadRemoteEvent(payload, type, eventData);
    }
    {
        MemoryBuffer payload(message.data_, message.size_);
        VariantMap identity;
        if (NP::FitsDecodedLimit(message.data_, message.size_))
            NP::ReadIdentity(payload, identity);
    }
    {
        MemoryBuffer payload(message.data_, message.size_);
        SharedPtr<Node> node(new Node(context));
        NP::ReadNetAttributes(payload, *node);
    }
    return 0;
}
