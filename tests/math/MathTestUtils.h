/*
 * Lets GoogleTest print the math types as readable text. The PrintTo overloads must stay in the
 * Kelo namespace, where argument-dependent lookup finds them.
 */
#pragma once

#include "math/Color.h"
#include "math/Matrix3x4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <gtest/gtest.h>

#include <ostream>

namespace Kelo
{

// Readable failure messages for the value types.
inline void PrintTo(const Vector2& v, std::ostream* os)
{
    *os << "(" << v.ToString() << ")";
}
inline void PrintTo(const Vector3& v, std::ostream* os)
{
    *os << "(" << v.ToString() << ")";
}
inline void PrintTo(const Vector4& v, std::ostream* os)
{
    *os << "(" << v.ToString() << ")";
}
inline void PrintTo(const Quaternion& q, std::ostream* os)
{
    *os << "q(" << q.ToString() << ")";
}
inline void PrintTo(const Color& c, std::ostream* os)
{
    *os << "rgba(" << c.ToString() << ")";
}

} // namespace Kelo

// Calls Equals on the first argument with the tolerance. Both arguments are evaluated again for
// the message when the check fails, so they should have no side effects. Further text can be
// streamed after it.
#define EXPECT_NEAR_EQ(a, b, eps)                                                                                      \
    EXPECT_TRUE((a).Equals((b), (eps))) << "  " #a " = " << ::testing::PrintToString(a) << "\n  " #b " = "             \
                                        << ::testing::PrintToString(b)
