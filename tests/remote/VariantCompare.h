/*
 * SameVariant walks two variants in step: type code, by-reference flag and array shape come first,
 * then the value by its kind, with array items compared by recursion. The first difference ends
 * the walk and yields a GoogleTest failure that says where it was found. ByRef marks a value as
 * passed by reference for the expected side or the input of a test.
 */
#pragma once
// Exact comparison of variants for the wire tests: the runtime's "=" compares
// numbers across kinds, while the wire must keep the kind itself.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/Variant.h"

namespace remote_test {

// The text in at grows with the recursion: item 0 of item 2 under "args" is reported as
// "args[2][0]".
inline ::testing::AssertionResult SameVariant(const rtl::Variant& a, const rtl::Variant& b, const std::string& at = "") {
    using ::testing::AssertionFailure;
    using ::testing::AssertionSuccess;
    // Checked first, so that further down both sides can be read with the same accessor.
    if (a.Type() != b.Type())
        return AssertionFailure() << at << ": type " << rtl::VarTypeName(a.Type()) << " (0x" << std::hex << a.Type()
                                  << ") vs " << rtl::VarTypeName(b.Type()) << " (0x" << b.Type() << ")";
    if (a.ByRef() != b.ByRef()) return AssertionFailure() << at << ": by-reference flag differs";
    if (a.IsArray() != b.IsArray()) return AssertionFailure() << at << ": one is an array";
    if (a.IsArray()) {
        const auto* x = a.ArrayData();
        const auto* y = b.ArrayData();
        if (x->LowBound != y->LowBound) return AssertionFailure() << at << ": low bound " << x->LowBound << " vs " << y->LowBound;
        if (x->ElementType != y->ElementType) return AssertionFailure() << at << ": element type differs";
        if (x->Items.size() != y->Items.size()) return AssertionFailure() << at << ": element count differs";
        for (std::size_t i = 0; i < x->Items.size(); ++i) {
            auto r = SameVariant(x->Items[i], y->Items[i], at + "[" + std::to_string(i) + "]");
            if (!r) return r;
        }
        return AssertionSuccess();
    }
    switch (a.Type() & rtl::varTypeMask) {
        case rtl::varEmpty:
        case rtl::varNull: return AssertionSuccess();
        case rtl::varSingle:
        case rtl::varDouble:
        case rtl::varDate: {
            double x = a.Type() == rtl::varDate ? a.AsDateTime().Val : a.AsDouble();
            double y = b.Type() == rtl::varDate ? b.AsDateTime().Val : b.AsDouble();
            // NaN differs from itself under ==, so two NaNs count as equal whatever their bits.
            // Other values are compared bit by bit, which tells -0.0 from 0.0.
            if (std::isnan(x) && std::isnan(y)) return AssertionSuccess();
            if (std::memcmp(&x, &y, sizeof x) != 0) return AssertionFailure() << at << ": " << x << " vs " << y;
            return AssertionSuccess();
        }
        case rtl::varCurrency:
            // The scaled integers are compared, since going through double would round large
            // amounts.
            if (a.AsCurrency().Scaled != b.AsCurrency().Scaled)
                return AssertionFailure() << at << ": currency " << a.AsCurrency().Scaled << " vs " << b.AsCurrency().Scaled;
            return AssertionSuccess();
        case rtl::varBoolean:
            if (a.AsBoolean() != b.AsBoolean()) return AssertionFailure() << at << ": boolean differs";
            return AssertionSuccess();
        default:
            // Integers (UInt64 included) and texts: their text is exact.
            if (a.AsString() != b.AsString())
                return AssertionFailure() << at << ": \"" << a.AsString() << "\" vs \"" << b.AsString() << "\"";
            return AssertionSuccess();
    }
}

// Takes its argument by value, so the caller's variant keeps its own flag.
inline rtl::Variant ByRef(rtl::Variant v) {
    v.SetByRef(true);
    return v;
}

}  // namespace remote_test
