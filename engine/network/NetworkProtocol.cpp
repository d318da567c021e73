/*
 * Frames messages for the wire, takes them apart again and checks what they hold. Encode puts a
 * header before the payload and Decode checks that framing; the controls, remote event and
 * identity readers then take the fields in a fixed order, want the payload used up exactly and run
 * the recursive variant checks on the result. Attribute records instead take their layout from the
 * object's attribute list, so both ends must list the same attributes in the same order, and more
 * data may follow them. Nothing here keeps state between calls.
 */
#include "network/NetworkProtocol.h"

#include "io/Deserializer.h"
#include "io/Serializer.h"
#include "network/Controls.h"
#include "scene/Serializable.h"

#include <cmath>
#include <cstring>

namespace Kelo
{

namespace NetworkProtocol
{

namespace
{

// Looks for NaN only, so an infinity passes; Finite below is the stricter test, used for the
// controls.
bool NoNaN(const float* values, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        if (std::isnan(values[i]))
            return false;
    return true;
}

bool Finite(const float* values, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

} // namespace

// Lists the ids one by one because the engine's range has gaps: 0, 5 to 9 and 20 to 31 are not
// messages. A new engine message has to be added here, or Decode refuses it as unknown.
bool IsEngineMessage(unsigned id)
{
    switch (id)
    {
    case MSG_IDENTITY:
    case MSG_CONTROLS:
    case MSG_REMOTEEVENT:
    case MSG_REMOTENODEEVENT:
    case MSG_LOADSCENE:
    case MSG_SCENELOADED:
    case MSG_CREATENODE:
    case MSG_NODEDELTAUPDATE:
    case MSG_NODELATESTDATA:
    case MSG_REMOVENODE:
    case MSG_CREATECOMPONENT:
    case MSG_COMPONENTDELTAUPDATE:
    case MSG_COMPONENTLATESTDATA:
    case MSG_REMOVECOMPONENT:
        return true;
    default:
        return false;
    }
}

bool IsKnownMessage(unsigned id)
{
    return IsEngineMessage(id) || (id >= MSG_USER && id <= MSG_MAX_ID);
}

// Shifts the bytes out one at a time, so the result is little-endian whatever the machine's byte
// order. Id 32 with size 300 gives 32, 0, 44, 1, 0, 0. Id bits above the lowest 16 are dropped,
// and dest must have room for HEADER_SIZE bytes.
void WriteHeader(unsigned char* dest, unsigned id, unsigned size)
{
    dest[0] = static_cast<unsigned char>(id & 0xff);
    dest[1] = static_cast<unsigned char>((id >> 8) & 0xff);
    for (unsigned i = 0; i < 4; ++i)
        dest[2 + i] = static_cast<unsigned char>((size >> (8 * i)) & 0xff);
}

std::vector<unsigned char> Encode(unsigned id, const void* data, unsigned size)
{
    std::vector<unsigned char> packet(HEADER_SIZE + size);
    WriteHeader(packet.data(), id, size);
    // An empty payload may come with a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (size)
        std::memcpy(packet.data() + HEADER_SIZE, data, size);
    return packet;
}

// Runs its checks from the cheapest fact outwards: enough bytes for a header, an allowed length, a
// length that matches the packet, a known id. out is written only when all of them pass, and its
// data_ is valid only as long as the packet's memory is.
DecodeError Decode(const unsigned char* packet, std::size_t size, DecodedMessage& out)
{
    if (!packet || size < HEADER_SIZE)
        return DecodeError::TooShort;
    const unsigned id = packet[0] | (packet[1] << 8);
    unsigned length = 0;
    for (unsigned i = 0; i < 4; ++i)
        length |= static_cast<unsigned>(packet[2 + i]) << (8 * i);
    if (length > MAX_PAYLOAD_SIZE)
        return DecodeError::TooLarge;
    // The subtraction can not wrap, because shorter packets were turned away above. A packet of 10
    // bytes must announce a length of exactly 4.
    if (static_cast<std::size_t>(length) != size - HEADER_SIZE)
        return DecodeError::LengthMismatch;
    if (!IsKnownMessage(id))
        return DecodeError::UnknownID;
    out.id_ = id;
    out.data_ = packet + HEADER_SIZE;
    out.size_ = length;
    return DecodeError::None;
}

const char* DescribeError(DecodeError error)
{
    switch (error)
    {
    case DecodeError::None:
        return "no error";
    case DecodeError::TooShort:
        return "packet shorter than a message header";
    case DecodeError::LengthMismatch:
        return "payload length does not match the packet";
    case DecodeError::TooLarge:
        return "payload larger than allowed";
    case DecodeError::UnknownID:
        return "unknown message id";
    }
    return "unknown error";
}

// Decodes each sequence to its code point and checks that. The lead byte gives the number of
// continuation bytes and the smallest code that needs this length. For E2 82 AC the code goes from
// 2 to 0x82 to 0x20AC, which is above the minimum 0x800 and so accepted. An empty string is valid.
bool IsValidUTF8(const std::string& text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned char c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        unsigned extra = 0;
        unsigned code = 0;
        unsigned minimum = 0;
        if ((c & 0xe0) == 0xc0)
        {
            extra = 1;
            code = c & 0x1f;
            minimum = 0x80;
        }
        else if ((c & 0xf0) == 0xe0)
        {
            extra = 2;
            code = c & 0x0f;
            minimum = 0x800;
        }
        else if ((c & 0xf8) == 0xf0)
        {
            extra = 3;
            code = c & 0x07;
            minimum = 0x10000;
        }
        else
            return false;
        // i + extra is the index of the sequence's last byte, so it has to be below n. Without
        // this test the loop below would read past the text.
        if (i + extra >= n)
            return false;
        for (unsigned k = 1; k <= extra; ++k)
        {
            const unsigned char cc = s[i + k];
            if ((cc & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (cc & 0x3f);
        }
        // A code below the minimum is an overlong form: C0 80 decodes to 0, which fits in one
        // byte. Surrogates and codes above 0x10ffff are not characters UTF-8 may carry.
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

bool ReadString(Deserializer& source, std::string& text)
{
    const bool failedBefore = source.HasFailed();
    text = source.ReadString();
    if ((!failedBefore && source.HasFailed()) || !IsValidUTF8(text))
    {
        text.clear();
        return false;
    }
    return true;
}

bool IsValidVariantMap(const VariantMap& map, int depth)
{
    if (depth > MAX_VARIANT_DEPTH)
        return false;
    for (const auto& [key, value] : map)
        if (!IsValidVariant(value, depth + 1))
            return false;
    return true;
}

// Recurses through vectors and maps with a growing depth, so the limit also bounds the call stack.
// A map inside a map uses up two levels, one here and one in IsValidVariantMap, while a vector
// inside a vector uses one. Types without floats, text or nested values fall through to the
// default and pass.
bool IsValidVariant(const Variant& value, int depth)
{
    if (depth > MAX_VARIANT_DEPTH)
        return false;
    switch (value.GetType())
    {
    case VAR_FLOAT:
        return !std::isnan(value.GetFloat());
    case VAR_DOUBLE:
        return !std::isnan(value.GetDouble());
    case VAR_VECTOR2:
        return NoNaN(value.GetVector2().Data(), 2);
    case VAR_VECTOR3:
        return NoNaN(value.GetVector3().Data(), 3);
    case VAR_VECTOR4:
        return NoNaN(value.GetVector4().Data(), 4);
    case VAR_QUATERNION:
        return NoNaN(value.GetQuaternion().Data(), 4);
    case VAR_COLOR:
        return NoNaN(value.GetColor().Data(), 4);
    case VAR_RECT:
        return NoNaN(value.GetRect().Data(), 4);
    case VAR_MATRIX3:
        return NoNaN(value.GetMatrix3().Data(), 9);
    case VAR_MATRIX3X4:
        return NoNaN(value.GetMatrix3x4().Data(), 12);
    case VAR_MATRIX4:
        return NoNaN(value.GetMatrix4().Data(), 16);
    case VAR_STRING:
        return IsValidUTF8(value.GetString());
    case VAR_RESOURCEREF:
        return IsValidUTF8(value.GetResourceRef().name_);
    case VAR_RESOURCEREFLIST:
        for (const std::string& name : value.GetResourceRefList().names_)
            if (!IsValidUTF8(name))
                return false;
        return true;
    case VAR_STRINGVECTOR:
        for (const std::string& s : value.GetStringVector())
            if (!IsValidUTF8(s))
                return false;
        return true;
    case VAR_VARIANTVECTOR:
        for (const Variant& v : value.GetVariantVector())
            if (!IsValidVariant(v, depth + 1))
                return false;
        return true;
    case VAR_VARIANTMAP:
        return IsValidVariantMap(value.GetVariantMap(), depth + 1);
    default:
        return true;
    }
}

// The field order is the wire format and must stay the same as in ReadControls. The fields before
// the map take 1 + 4 + 4 + 4 bytes, which is the 13 of CONTROLS_MAP_OFFSET.
void WriteControls(Serializer& dest, unsigned char timeStamp, const Controls& controls, const Vector3& position,
                   const Quaternion& rotation)
{
    dest.WriteUByte(timeStamp);
    dest.WriteUInt(controls.buttons_);
    dest.WriteFloat(controls.yaw_);
    dest.WriteFloat(controls.pitch_);
    dest.WriteVariantMap(controls.extraData_);
    dest.WriteVector3(position);
    dest.WriteQuaternion(rotation);
}

// Reads all the fields first and tests for failure once at the end. out is filled in as it goes,
// so after a false return its content must not be used.
bool ReadControls(Deserializer& source, ControlsUpdate& out)
{
    out.timeStamp_ = source.ReadUByte();
    out.buttons_ = source.ReadUInt();
    out.yaw_ = source.ReadFloat();
    out.pitch_ = source.ReadFloat();
    out.extraData_ = source.ReadVariantMap();
    out.position_ = source.ReadVector3();
    out.rotation_ = source.ReadQuaternion();
    if (source.HasFailed() || !source.IsEof())
        return false;
    // Angles and the observer transform feed simulation code directly: a NaN there spreads.
    if (!std::isfinite(out.yaw_) || !std::isfinite(out.pitch_) || !Finite(out.position_.Data(), 3) ||
        !Finite(out.rotation_.Data(), 4))
        return false;
    return IsValidVariantMap(out.extraData_);
}

void WriteRemoteEvent(Serializer& dest, StringHash eventType, const VariantMap& eventData)
{
    dest.WriteStringHash(eventType);
    dest.WriteVariantMap(eventData);
}

bool ReadRemoteEvent(Deserializer& source, StringHash& eventType, VariantMap& eventData)
{
    eventType = source.ReadStringHash();
    eventData = source.ReadVariantMap();
    return !source.HasFailed() && source.IsEof() && IsValidVariantMap(eventData);
}

bool ReadIdentity(Deserializer& source, VariantMap& identity)
{
    identity = source.ReadVariantMap();
    return !source.HasFailed() && source.IsEof() && IsValidVariantMap(identity);
}

namespace
{

// The one place that decides which attributes are in a record. WriteNetAttributes and
// ReadNetAttributes both build their index lists with it, so the same `which` gives both the same
// list for the same class. AM_LATESTDATA decides the group even when AM_NET is set too.
bool Selected(const AttributeInfo& attr, NetAttributes which)
{
    if (!IsNetAttribute(attr))
        return false;
    const bool latest = (attr.mode_ & AM_LATESTDATA) != 0;
    switch (which)
    {
    case NetAttributes::All:
        return true;
    case NetAttributes::Reliable:
        return !latest;
    case NetAttributes::LatestData:
        return latest;
    }
    return false;
}

} // namespace

bool IsNetAttribute(const AttributeInfo& attr)
{
    return (attr.mode_ & (AM_NET | AM_LATESTDATA)) != 0;
}

void WriteNetAttributes(Serializer& dest, const Serializable& object, NetAttributes which)
{
    const std::vector<AttributeInfo>* attributes = object.GetAttributes();
    std::vector<unsigned> indices;
    if (attributes)
        for (unsigned i = 0; i < attributes->size(); ++i)
            if (Selected((*attributes)[i], which))
                indices.push_back(i);
    // The count goes out even when it is zero, as it is what the reader compares with its own list
    // first.
    dest.WriteUInt(static_cast<unsigned>(indices.size()));
    for (unsigned index : indices)
        dest.WriteVariant(object.GetAttribute(index));
}

bool ReadNetAttributes(Deserializer& source, Serializable& object, NetAttributes which)
{
    const std::vector<AttributeInfo>* attributes = object.GetAttributes();
    std::vector<unsigned> indices;
    if (attributes)
        for (unsigned i = 0; i < attributes->size(); ++i)
            if (Selected((*attributes)[i], which))
                indices.push_back(i);
    if (source.ReadUInt() != indices.size() || source.HasFailed())
        return false;
    // Read and check everything before the first change, so a bad record changes nothing.
    std::vector<Variant> values;
    values.reserve(indices.size());
    for (unsigned index : indices)
    {
        Variant value = source.ReadVariant();
        // The type must match the registered one exactly; nothing is converted. attributes can not
        // be null here, since indices would then be empty.
        if (source.HasFailed() || value.GetType() != (*attributes)[index].type_ || !IsValidVariant(value))
            return false;
        values.push_back(std::move(value));
    }
    for (std::size_t i = 0; i < indices.size(); ++i)
        object.SetAttribute(indices[i], values[i]);
    // Called once after all values are set, so that the object takes them over together.
    object.ApplyAttributes();
    return true;
}

} // namespace NetworkProtocol

} // namespace Kelo
