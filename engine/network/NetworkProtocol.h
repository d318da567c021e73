#pragma once

#include "core/Variant.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Kelo
{

class Controls;
class Deserializer;
class Serializable;
class Serializer;
struct AttributeInfo;

/// Message ids. Ids below MSG_USER belong to the network layer; applications use MSG_USER and up.
enum NetworkMessageID : unsigned
{
    /// Client to server, once after connecting: the identity VariantMap.
    MSG_IDENTITY = 1,
    /// Client to server at the update rate: the controls record and the observer transform.
    MSG_CONTROLS = 2,
    /// Either way: a remote event (event type hash and VariantMap).
    MSG_REMOTEEVENT = 3,
    /// Either way: a remote event addressed to a replicated node (node id, type, VariantMap).
    MSG_REMOTENODEEVENT = 4,
    // Scene replication (ids kept free for it; see docs/network.md).
    MSG_LOADSCENE = 10,
    MSG_SCENELOADED = 11,
    MSG_CREATENODE = 12,
    MSG_NODEDELTAUPDATE = 13,
    MSG_NODELATESTDATA = 14,
    MSG_REMOVENODE = 15,
    MSG_CREATECOMPONENT = 16,
    MSG_COMPONENTDELTAUPDATE = 17,
    MSG_COMPONENTLATESTDATA = 18,
    MSG_REMOVECOMPONENT = 19,
    /// First id free for applications.
    MSG_USER = 32,
    /// Largest id the header can carry.
    MSG_MAX_ID = 0xffff,
};

/// Framing and validation of the messages that travel in ENet packets. One packet carries one
/// message: u16 id, u32 payload length (both little-endian), then exactly that many payload bytes.
namespace NetworkProtocol
{

constexpr unsigned HEADER_SIZE = 6;
/// Largest payload accepted or sent.
constexpr unsigned MAX_PAYLOAD_SIZE = 4u * 1024u * 1024u;
/// Deepest nesting of VariantMaps / VariantVectors accepted in engine messages.
constexpr int MAX_VARIANT_DEPTH = 16;
/// Most memory the decoded VariantMap of one engine message may take. Small entries cost far more
/// decoded than on the wire (a 4 MiB map of empty values would take about 100 MB).
constexpr std::size_t MAX_DECODED_SIZE = 8u * 1024u * 1024u;

enum class DecodeError
{
    None,
    TooShort,
    LengthMismatch,
    TooLarge,
    UnknownID,
};

struct DecodedMessage
{
    unsigned id_{};
    const unsigned char* data_{};
    unsigned size_{};
};

/// Whether the id is one the network layer defines (below MSG_USER).
bool IsEngineMessage(unsigned id);
/// Whether the id is a known engine id or an application id.
bool IsKnownMessage(unsigned id);

/// Write the 6 header bytes.
void WriteHeader(unsigned char* dest, unsigned id, unsigned size);
/// Header plus payload. The caller checks the id and the size first.
std::vector<unsigned char> Encode(unsigned id, const void* data, unsigned size);
/// Check the framing of one received packet; on success out points into packet.
DecodeError Decode(const unsigned char* packet, std::size_t size, DecodedMessage& out);
const char* DescribeError(DecodeError error);

/// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUTF8(const std::string& text);
/// Read a length-prefixed UTF-8 string; false when the length runs past the data or the bytes are
/// not UTF-8 (text is then empty).
bool ReadString(Deserializer& source, std::string& text);
/// Every string inside the value (recursively) is UTF-8, nesting is at most MAX_VARIANT_DEPTH and
/// no float is NaN or infinite.
bool IsValidVariant(const Variant& value, int depth = 0);
bool IsValidVariantMap(const VariantMap& map, int depth = 0);

/// Whether decoding the serialized VariantMap at data (nested maps, vectors and strings counted)
/// stays within limit bytes, estimated without decoding. Malformed data passes: the decoder
/// refuses it.
bool FitsDecodedLimit(const unsigned char* data, unsigned size, std::size_t limit = MAX_DECODED_SIZE);
/// The same for one serialized Variant (type byte first); what it would take is taken off budget.
bool FitsDecodedVariantLimit(const unsigned char* data, unsigned size, std::size_t& budget);

/// MSG_CONTROLS payload.
struct ControlsUpdate
{
    unsigned char timeStamp_{};
    unsigned buttons_{};
    float yaw_{};
    float pitch_{};
    VariantMap extraData_;
    Vector3 position_{Vector3::ZERO};
    Quaternion rotation_{Quaternion::IDENTITY};
};

void WriteControls(Serializer& dest, unsigned char timeStamp, const Controls& controls, const Vector3& position,
                   const Quaternion& rotation);
/// False when the payload is short, has trailing bytes or holds invalid values.
bool ReadControls(Deserializer& source, ControlsUpdate& out);

/// MSG_REMOTEEVENT payload: u32 event type hash, then the VariantMap.
void WriteRemoteEvent(Serializer& dest, StringHash eventType, const VariantMap& eventData);
bool ReadRemoteEvent(Deserializer& source, StringHash& eventType, VariantMap& eventData);

/// Where the VariantMap starts in a MSG_CONTROLS payload (time stamp, buttons, yaw, pitch).
constexpr unsigned CONTROLS_MAP_OFFSET = 13;
/// Where the VariantMap starts in a MSG_REMOTEEVENT payload (after the event type).
constexpr unsigned REMOTEEVENT_MAP_OFFSET = 4;

/// MSG_IDENTITY payload: the VariantMap.
bool ReadIdentity(Deserializer& source, VariantMap& identity);

/// Which replicated attributes an attribute record holds. Replication sends the AM_LATESTDATA
/// ones unreliably (only the newest value matters) and the rest reliably.
enum class NetAttributes
{
    All,
    Reliable,
    LatestData,
};

/// Whether replication carries the attribute: AM_NET or AM_LATESTDATA is set.
bool IsNetAttribute(const AttributeInfo& attr);
/// u32 count, then each selected attribute's value as a Variant (type byte and data), in the
/// class's registration order. This is the attribute part of the scene replication messages.
void WriteNetAttributes(Serializer& dest, const Serializable& object, NetAttributes which = NetAttributes::All);
/// Apply a record written for the same class. False, with the object left unchanged, when the
/// count or a value type does not match the class's attributes or a value is invalid.
bool ReadNetAttributes(Deserializer& source, Serializable& object, NetAttributes which = NetAttributes::All);

} // namespace NetworkProtocol

} // namespace Kelo
