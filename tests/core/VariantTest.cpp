/*
 * Checks Variant, a value that carries one of many types, through its text form, comparison,
 * conversions, copying and pointer handling. Several tests loop over a table of cases, so their
 * failure messages print the type name or text to tell which case failed. ToString and FromString
 * are tested as a pair, and FromString must be given the type since the text alone does not tell
 * it. The Holds test also reads an allocation counter, so its setup has to be done before the
 * count is taken.
 */
#include "core/Variant.h"
#include "core/Object.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace Kelo
{
namespace
{

TEST(Variant, EveryTypeRoundTripsThroughItsTextForm)
{
    // Includes values that a short fixed-point form would lose, such as 1e-30, and integers
    // outside the int range: 4000000000 and -9000000000.
    const Variant values[] = {
        Variant(true),
        Variant(false),
        Variant(-42),
        Variant(4000000000u),
        Variant(-9000000000ll),
        Variant(0.1f),
        Variant(1e-30),
        Variant(Vector2(1.5f, -2.0f)),
        Variant(Vector3(0.1f, 100.0f, -3.25f)),
        Variant(Vector4(1.0f, 2.0f, 3.0f, 4.0f)),
        Variant(IntVector2(-3, 7)),
        Variant(IntRect(1, 2, 30, 40)),
        Variant(Quaternion(0.7071068f, 0.0f, 0.7071068f, 0.0f)),
        Variant(Color(0.15f, 0.5f, 0.7f, 0.25f)),
        Variant(Rect(-1.0f, -0.5f, 1.0f, 0.5f)),
        Variant(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)),
        Variant(Matrix3x4(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7)),
        Variant(Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)),
        Variant(std::string("Models/Box.mdl")),
        Variant(StringHash(std::string("RegisteredName"))),
        Variant(StringHash("UnregisteredLiteral_x9")),
        Variant(VariantBuffer{0x00, 0x7f, 0xff, 0x10}),
        Variant(ResourceRef(StringHash(std::string("Model")), "Models/Box.mdl")),
        Variant(ResourceRefList(StringHash(std::string("Material")), {"Materials/A.xml", "Materials/B.xml"})),
        Variant(StringVector{"one", "two", "three"}),
    };
    for (const Variant& value : values)
    {
        std::string text = value.ToString();
        // A fresh Variant per value, so nothing left from the previous one can make a failed parse
        // look right.
        Variant parsed;
        EXPECT_TRUE(parsed.FromString(value.GetType(), text)) << value.GetTypeName() << " '" << text << "'";
        EXPECT_EQ(parsed, value) << value.GetTypeName() << " '" << text << "' -> '" << parsed.ToString() << "'";
    }
}

// Holds(value) is what comparing with Variant(value) gives, for every pairing of held type and
// value type, equal values of other types included; for a string it copies nothing.
TEST(Variant, HoldsAgreesWithComparingToTheVariantOfTheValue)
{
    const ResourceRef model(StringHash(std::string("Model")), "Models/Sphere.mdl");
    const ResourceRefList materials(StringHash(std::string("Material")), {"Materials/StoneSmall.xml"});
    // At 24 characters this is too long for the inline buffer of the common standard libraries, so
    // a copy would allocate and be counted below.
    const std::string longName = "Materials/StoneSmall.xml";
    const Variant held[] = {
        Variant(),
        Variant(true),
        Variant(1),
        Variant(1u),
        Variant(1ll),
        Variant(1.0f),
        Variant(1.0),
        Variant(std::string("1")),
        Variant(Vector3(1, 2, 3)),
        Variant(Vector4(1, 2, 3, 0)),
        Variant(Quaternion(0.7071068f, 0.0f, 0.7071068f, 0.0f)),
        Variant(Color(1, 2, 3)),
        Variant(longName),
        Variant(StringHash(longName)),
        Variant(model),
        Variant(ResourceRef(StringHash(std::string("Model")), "Models/Box.mdl")),
        Variant(materials),
        Variant(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)),
        Variant(StringVector{"1"}),
    };
    // A tuple keeps each value's own type, so Holds is called with long and long long, float and
    // double apart; an array would turn them into one type.
    const auto values = std::make_tuple(true, false, 1, 2, 1u, 1ll, 1l, 1.0f, 1.0, std::string("1"), Vector2(1, 2),
                                        Vector3(1, 2, 3), Vector4(1, 2, 3, 0), IntVector2(1, 2), IntRect(1, 2, 3, 4),
                                        Quaternion(0.7071068f, 0.0f, 0.7071068f, 0.0f), Color(1, 2, 3),
                                        Color(1, 2, 3, 0.5f), Rect(1, 2, 3, 4), longName, StringHash(longName), model,
                                        materials, ResourceRefList(StringHash(std::string("Material")), {}),
                                        Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), StringVector{"1"});
    for (const Variant& h : held)
    {
        // A generic lambda, instantiated per value type. Comparing with a Variant of the value is
        // the reference answer, so no expected result has to be written down for each pair.
        const auto check = [&](const auto& value)
        { EXPECT_EQ(h.Holds(value), h == Variant(value)) << h.ToString() << " / " << Variant(value).ToString(); };
        std::apply([&](const auto&... value) { (check(value), ...); }, values);
    }

    const Variant name(longName), refs(materials);
    // Read after both Variants are built, since building them copies strings and may allocate.
    const long before = AllocationCount();
    EXPECT_TRUE(name.Holds(longName));
    EXPECT_TRUE(refs.Holds(materials));
    EXPECT_FALSE(refs.Holds(model));
    EXPECT_EQ(AllocationCount() - before, 0);
}

TEST(Variant, TextFormsAreTheSceneFileOnes)
{
    struct Case
    {
        Variant value;
        const char* text;
    };
    // Numbers are written without trailing zeros, and a buffer as two-digit hex bytes.
    const Case cases[] = {
        {Variant(true), "true"},
        {Variant(false), "false"},
        {Variant(12), "12"},
        {Variant(0.5f), "0.5"},
        {Variant(Vector3(1.0f, 2.5f, -3.0f)), "1 2.5 -3"},
        {Variant(Quaternion(1.0f, 0.0f, 0.0f, 0.0f)), "1 0 0 0"}, // w x y z
        {Variant(Color(1.0f, 0.5f, 0.25f, 1.0f)), "1 0.5 0.25 1"},
        {Variant(IntVector2(640, 480)), "640 480"},
        {Variant(IntRect(0, 0, 128, 64)), "0 0 128 64"},
        {Variant(VariantBuffer{1, 0xab}), "01 ab"},
        {Variant(ResourceRef(StringHash(std::string("Sound")), "Sounds/Hit.wav")), "Sound;Sounds/Hit.wav"},
        {Variant(ResourceRefList(StringHash(std::string("Material")), {"a.xml", "b.xml"})), "Material;a.xml;b.xml"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.value.ToString(), c.text) << c.value.GetTypeName();
        // The other direction: the type picks the reading, as "1 0 0 0" alone could be a
        // Quaternion or a Vector4.
        EXPECT_EQ(Variant(c.value.GetType(), c.text), c.value) << c.text;
    }
}

TEST(Variant, FromStringAcceptsLenientFormsAndRejectsIncompleteOnes)
{
    struct Case
    {
        VariantType type;
        const char* text;
        bool ok;
        Variant expected;
    };
    // A failed parse still sets the type and leaves a default value: "7x" returns false and gives
    // int 0. Trailing text is refused here, while ToInt reads "12abc" as 12. Surrounding blanks, a
    // plus sign and commas between numbers are accepted.
    const Case cases[] = {
        {VAR_BOOL, "TRUE", true, Variant(true)},
        {VAR_BOOL, "0", true, Variant(false)},
        {VAR_BOOL, "maybe", false, Variant(false)},
        {VAR_INT, " +7 ", true, Variant(7)},
        {VAR_INT, "7x", false, Variant(0)},
        {VAR_FLOAT, "", false, Variant(0.0f)},
        {VAR_VECTOR3, "1, 2, 3", true, Variant(Vector3(1.0f, 2.0f, 3.0f))},
        {VAR_VECTOR3, "1 2", false, Variant(Vector3::ZERO)},
        {VAR_COLOR, "0.5 0.5 0.5", true, Variant(Color(0.5f, 0.5f, 0.5f, 1.0f))}, // alpha defaults to 1
        {VAR_COLOR, "red", false, Variant(Color())},
        {VAR_QUATERNION, "0 90 0", true, Variant(Quaternion(0.0f, 90.0f, 0.0f))}, // Euler angles
        {VAR_INTRECT, "1 2 3", false, Variant(IntRect())},
        {VAR_BUFFER, "0g", false, Variant(VariantBuffer())},
        {VAR_RESOURCEREF, "no separator", false, Variant(ResourceRef())},
    };
    for (const Case& c : cases)
    {
        Variant v;
        EXPECT_EQ(v.FromString(c.type, c.text), c.ok) << Variant::GetTypeName(c.type) << " '" << c.text << "'";
        EXPECT_EQ(v.GetType(), c.type);
        EXPECT_EQ(v, c.expected) << Variant::GetTypeName(c.type) << " '" << c.text << "' gave '" << v.ToString() << "'";
    }
    Variant byName;
    EXPECT_TRUE(byName.FromString("Vector2", "3 4"));
    EXPECT_EQ(byName.GetVector2(), Vector2(3.0f, 4.0f));
    // An unknown type name fails and also clears the Vector2 held from the call before.
    EXPECT_FALSE(byName.FromString("NoSuchType", "1"));
    EXPECT_TRUE(byName.IsEmpty());
}

TEST(Variant, NumericGettersConvertAndOtherTypesGiveDefaults)
{
    struct Case
    {
        Variant value;
        int asInt;
        float asFloat;
        bool asBool;
    };
    // Fractions are cut towards zero: 2.75 gives 2 and -1.5 gives -1. A 64-bit integer keeps only
    // its low 32 bits, so 5000000000 - 4294967296 = 705032704, whereas the double 1e20 is clamped
    // to the int maximum.
    const Case cases[] = {
        {Variant(3), 3, 3.0f, true},
        {Variant(2.75f), 2, 2.75f, true},
        {Variant(-1.5), -1, -1.5f, true},
        {Variant(7u), 7, 7.0f, true},
        {Variant(5000000000ll), static_cast<int>(5000000000ll), 5e9f, true},
        {Variant(true), 1, 1.0f, true},
        {Variant(0), 0, 0.0f, false},
        {Variant("12"), 0, 0.0f, false}, // strings are not parsed by the numeric getters
        {Variant(), 0, 0.0f, false},
        {Variant(1e20), 2147483647, 1e20f, true}, // saturates instead of overflowing
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.value.GetInt(), c.asInt) << c.value.GetTypeName();
        EXPECT_FLOAT_EQ(c.value.GetFloat(), c.asFloat) << c.value.GetTypeName();
        EXPECT_EQ(c.value.GetBool(), c.asBool) << c.value.GetTypeName();
    }
    // A getter of an unrelated type returns a neutral value of that type instead of failing.
    Variant number(5);
    EXPECT_EQ(number.GetVector3(), Vector3::ZERO);
    EXPECT_EQ(number.GetQuaternion(), Quaternion::IDENTITY);
    EXPECT_EQ(number.GetString(), "");
    EXPECT_TRUE(number.GetVariantMap().empty());
    EXPECT_EQ(number.Get<float>(), 5.0f);
    EXPECT_EQ(Variant(StringHash("X")).GetStringHash(), StringHash("X"));
    // A Variant holding a string hashes it on request, giving the same value as a stored hash.
    EXPECT_EQ(Variant(std::string("X")).GetStringHash(), StringHash("X"));
}

TEST(Variant, ContainersCopyDeeplyAndMovesLeaveAnEmptySource)
{
    VariantMap inner;
    inner[StringHash("Name")] = "Box";
    inner[StringHash("Matrix")] = Matrix4::IDENTITY;
    VariantVector list{Variant(1), Variant(inner), Variant("text")};
    Variant original(list);
    Variant copy = original;
    // Changes a map inside a vector inside the copy, so a copy that shared its containers would
    // also change original. at() throws on a missing key rather than adding one.
    copy.GetVariantVectorPtr()->at(1).GetVariantMapPtr()->at(StringHash("Name")) = "Changed";
    EXPECT_EQ(original.GetVariantVector()[1].GetVariantMap().at(StringHash("Name")).GetString(), "Box");
    EXPECT_NE(copy, original);

    Variant moved = std::move(copy);
    EXPECT_TRUE(copy.IsEmpty()); // NOLINT: the moved-from state is defined
    EXPECT_EQ(copy.GetString(), "");
    EXPECT_EQ(moved.GetVariantVector().size(), 3u);
    // Keeps Variant small; the sixteen elements of a Matrix4 cannot fit inside, so such values
    // have to live elsewhere.
    EXPECT_LE(sizeof(Variant), 24u);
}

TEST(Variant, RefCountedPointersAreHeldWeakly)
{
    Context* noContext = nullptr;
    Variant v;
    {
        SharedPtr<Object> object = MakeShared<Object>(noContext);
        v = object;
        EXPECT_EQ(v.GetType(), VAR_PTR);
        EXPECT_EQ(v.GetPtr(), object.Get());
        EXPECT_EQ(v.GetPtr<Object>(), object.Get());
        // A strong reference would make this 2.
        EXPECT_EQ(object->Refs(), 1); // the Variant does not keep it alive
    }
    // The object died with its last SharedPtr, so the Variant has to read as null, not as a stale
    // address.
    EXPECT_EQ(v.GetPtr(), nullptr);
    int local = 0;
    // A plain void pointer has no count behind it and comes back as given.
    EXPECT_EQ(Variant(static_cast<void*>(&local)).GetVoidPtr(), &local);
}

TEST(Variant, TypeNamesMapBothWays)
{
    // Relies on the enum running without gaps from 0 to MAX_VAR_TYPES - 1. Two types sharing a
    // name would fail here, as a name maps back to one type.
    for (unsigned i = 0; i < MAX_VAR_TYPES; ++i)
    {
        auto type = static_cast<VariantType>(i);
        EXPECT_EQ(Variant::GetTypeFromName(Variant::GetTypeName(type)), type) << i;
    }
    EXPECT_EQ(Variant::GetTypeName(VAR_VECTOR3), "Vector3");
    EXPECT_EQ(Variant::GetTypeFromName("nonsense"), VAR_NONE);
}

} // namespace
} // namespace Kelo
