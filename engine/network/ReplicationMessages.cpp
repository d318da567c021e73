/*
 * Holds the building blocks of the replication records: which attributes of an object travel, how
 * their values are written, and how one value is read back under a memory budget. The index lists
 * made from the object's attributes fix the order of values in a record, so the writer and the
 * reader need the same registration order. ReadValue looks at the type byte and the price of a
 * container before it decodes, then passes the result through IsAcceptableValue.
 */
#include "network/ReplicationMessages.h"

#include "io/MemoryBuffer.h"
#include "io/Serializer.h"
#include "network/NetworkProtocol.h"
#include "scene/Node.h"
#include "scene/Serializable.h"

#include <cmath>

namespace Kelo
{

namespace Replication
{

namespace
{

bool AllFinite(const float* values, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

/// Finite numbers everywhere inside the value: a NaN or infinity from the wire would spread
/// through transforms and physics. The rest (UTF-8, nesting) is the protocol's general check.
bool IsFinite(const Variant& value, int depth)
{
    if (depth > NetworkProtocol::MAX_VARIANT_DEPTH)
        return false;
    switch (value.GetType())
    {
    case VAR_FLOAT:
        return std::isfinite(value.GetFloat());
    case VAR_DOUBLE:
        return std::isfinite(value.GetDouble());
    case VAR_VECTOR2:
        return AllFinite(value.GetVector2().Data(), 2);
    case VAR_VECTOR3:
        return AllFinite(value.GetVector3().Data(), 3);
    case VAR_VECTOR4:
        return AllFinite(value.GetVector4().Data(), 4);
    case VAR_QUATERNION:
        return AllFinite(value.GetQuaternion().Data(), 4);
    case VAR_COLOR:
        return AllFinite(value.GetColor().Data(), 4);
    case VAR_RECT:
        return AllFinite(value.GetRect().Data(), 4);
    case VAR_MATRIX3:
        return AllFinite(value.GetMatrix3().Data(), 9);
    case VAR_MATRIX3X4:
        return AllFinite(value.GetMatrix3x4().Data(), 12);
    case VAR_MATRIX4:
        return AllFinite(value.GetMatrix4().Data(), 16);
    case VAR_VARIANTVECTOR:
        for (const Variant& v : value.GetVariantVector())
            if (!IsFinite(v, depth + 1))
                return false;
        return true;
    case VAR_VARIANTMAP:
        for (const auto& [key, v] : value.GetVariantMap())
            if (!IsFinite(v, depth + 1))
                return false;
        return true;
    default:
        return true;
    }
}

// The types whose decoded size depends on a length inside the data. The others listed by
// ReadValue's callers are decoded without being charged to the budget.
bool IsContainer(unsigned char type)
{
    return type == VAR_VARIANTVECTOR || type == VAR_VARIANTMAP || type == VAR_STRINGVECTOR ||
           type == VAR_RESOURCEREFLIST || type == VAR_BUFFER || type == VAR_STRING;
}

} // namespace

// Both lists keep the registration order, and a position in reliable_ is also the attribute's bit
// number in a delta. An attribute with AM_LATESTDATA goes to latest_ even if AM_NET is set as
// well, so none is in both. An object without attributes gives two empty lists.
NetAttributeIndices GetNetAttributeIndices(const Serializable& object)
{
    NetAttributeIndices result;
    if (const std::vector<AttributeInfo>* attributes = object.GetAttributes())
        for (unsigned i = 0; i < attributes->size(); ++i)
        {
            const AttributeInfo& attr = (*attributes)[i];
            if (!NetworkProtocol::IsNetAttribute(attr))
                continue;
            if (attr.mode_ & AM_LATESTDATA)
                result.latest_.push_back(i);
            else
                result.reliable_.push_back(i);
        }
    return result;
}

bool IsReplicatedRange(unsigned id)
{
    return id >= FIRST_REPLICATED_ID && id <= LAST_REPLICATED_ID;
}

bool IsAcceptableValue(const Variant& value, VariantType expected)
{
    return value.GetType() == expected && NetworkProtocol::IsValidVariant(value) && IsFinite(value, 0);
}

// budget is shared by the calls for one message: each container lowers it for the values that
// follow. On failure the source may already have moved on, so the caller has to give up the
// message or seek.
bool ReadValue(MemoryBuffer& source, VariantType expected, std::size_t& budget, Variant& value)
{
    const unsigned position = source.GetPosition();
    const unsigned size = source.GetSize();
    if (position >= size || source.HasFailed())
        return false;
    // The type byte decides what is decoded: a container is priced before it is allocated.
    const unsigned char* bytes = source.GetData() + position;
    if (bytes[0] != static_cast<unsigned char>(expected))
        return false;
    if (IsContainer(bytes[0]) && !NetworkProtocol::FitsDecodedVariantLimit(bytes, size - position, budget))
        return false;
    value = source.ReadVariant();
    return !source.HasFailed() && IsAcceptableValue(value, expected);
}

// Neither a count nor indices are written. The reader knows how many values to expect from its own
// latest_ list.
void WriteLatestValues(Serializer& dest, const Serializable& object, const std::vector<unsigned>& latest)
{
    for (unsigned index : latest)
        dest.WriteVariant(object.GetAttribute(index));
}

// values and changed run in parallel and must be equally long. With 10 attributes of which 0, 3
// and 9 changed, the bytes are 0x09 and 0x02, followed by those three values in that order. The
// spare bits of the last byte stay zero, as the reader refuses a set bit without an attribute.
void WriteDelta(Serializer& dest, const std::vector<Variant>& values, const std::vector<bool>& changed)
{
    const std::size_t count = values.size();
    for (std::size_t byte = 0; byte < (count + 7) / 8; ++byte)
    {
        unsigned char bits = 0;
        for (std::size_t bit = 0; bit < 8 && byte * 8 + bit < count; ++bit)
            if (changed[byte * 8 + bit])
                bits |= static_cast<unsigned char>(1u << bit);
        dest.WriteUByte(bits);
    }
    for (std::size_t i = 0; i < count; ++i)
        if (changed[i])
            dest.WriteVariant(values[i]);
}

} // namespace Replication

} // namespace Kelo
