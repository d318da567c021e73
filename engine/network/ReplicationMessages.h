#pragma once

#include "core/Variant.h"

#include <cstddef>
#include <vector>

namespace Kelo
{

class MemoryBuffer;
class Serializable;
class Serializer;

/// The pieces both ends of scene replication agree on: which attributes of a class travel and how
/// one record of them is written. docs/network.md lists the messages.
namespace Replication
{

/// The replicated attributes of an object's class, as indices into its attribute list:
/// reliable ones (AM_NET without AM_LATESTDATA) and latest-data ones (AM_LATESTDATA).
struct NetAttributeIndices
{
    std::vector<unsigned> reliable_;
    std::vector<unsigned> latest_;
};
NetAttributeIndices GetNetAttributeIndices(const Serializable& object);

/// Node and component ids on the wire: 0 stands for the scene itself where a node is expected.
bool IsReplicatedRange(unsigned id);

/// A value replication accepts: the registered type, valid UTF-8, no NaN or infinity anywhere.
bool IsAcceptableValue(const Variant& value, VariantType expected);

/// Read one typed value (type byte and data). Before a container is decoded its decoded size is
/// estimated from the bytes and charged to budget; false when that runs out, the data is short,
/// or the value is not acceptable for the expected type.
bool ReadValue(MemoryBuffer& source, VariantType expected, std::size_t& budget, Variant& value);

/// Latest-data record body: the values of the latest-data attributes, typed.
void WriteLatestValues(Serializer& dest, const Serializable& object, const std::vector<unsigned>& latest);

/// Reliable delta: a bit per reliable attribute (LSB first, (n + 7) / 8 bytes) and the set ones' values.
void WriteDelta(Serializer& dest, const std::vector<Variant>& values, const std::vector<bool>& changed);

/// Decoded size one replication message may expand to (nested containers counted).
constexpr std::size_t MAX_DECODED_MESSAGE_SIZE = 8u * 1024u * 1024u;

} // namespace Replication

} // namespace Kelo
