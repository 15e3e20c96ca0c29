/*
 * Pins down the behaviour of Variant: the kind each constructor gives, conversion between kinds,
 * equality, arrays, and the scaling of Currency. Most tests run a table of Variants through one
 * conversion or operator. The Variant tests share a fixture that swaps in default format settings,
 * because conversions to and from text read the process-wide ones. Conversion failures are told
 * apart by type: EConvertError for unreadable text, EVariantTypeCastError for null and arrays, and
 * EVariantOverflowError for values out of range.
 */
#include "platform/rtl/Variant.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

namespace {

using namespace rtl;

// Conversions to and from text use the process settings: pin them.
class VariantTest : public ::testing::Test {
protected:
    // FormatSettings() gives access to the shared object itself, so the old value must be copied
    // before the assignment overwrites it.
    void SetUp() override {
        saved_ = FormatSettings();
        FormatSettings() = TFormatSettings::Defaults();
    }
    // GoogleTest calls this even after a failed assertion in the test body, so the pinned settings
    // do not leak into later tests.
    void TearDown() override { FormatSettings() = saved_; }

private:
    TFormatSettings saved_;
};

// The C++ type of the argument picks the kind, so the casts in the table matter: 1 gives
// varInteger and 1u varLongWord. int64_t and long long can be distinct types and must both give
// varInt64, while long double ends as varDouble. A literal must become text although a pointer
// also converts to bool.
TEST_F(VariantTest, EachConstructorGivesItsKind) {
    struct {
        Variant v;
        TVarType type;
    } cases[] = {
        {Variant(), varEmpty},
        {Variant::Null(), varNull},
        {Variant(true), varBoolean},
        {Variant(int8_t(-1)), varShortInt},
        {Variant(uint8_t(1)), varByte},
        {Variant(int16_t(1)), varSmallint},
        {Variant(uint16_t(1)), varWord},
        {Variant(1), varInteger},
        {Variant(1u), varLongWord},
        {Variant(int64_t(1)), varInt64},
        {Variant(1LL), varInt64},
        {Variant(uint64_t(1)), varUInt64},
        {Variant(1.5f), varSingle},
        {Variant(1.5), varDouble},
        {Variant(1.5L), varDouble},
        {Variant(Currency{15000}), varCurrency},
        {Variant(TDateTime(45000.0)), varDate},
        {Variant("x"), varUString},
        {Variant(std::string("x")), varUString},
        {Variant::OleStr("x"), varOleStr},
        {Variant::AnsiStr("x"), varString},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VarType(c.v), c.type) << VarTypeName(c.type);
    }
    EXPECT_TRUE(VarIsEmpty(Variant()));
    // Empty and null are separate states: a default Variant is empty but not null.
    EXPECT_FALSE(VarIsNull(Variant()));
    EXPECT_TRUE(VarIsNull(Variant::Null()));
    EXPECT_TRUE(Variant::OleStr("a").IsText());
    EXPECT_TRUE(Variant(uint8_t(3)).IsOrdinal());
    EXPECT_FALSE(Variant(1.5).IsOrdinal());
    EXPECT_TRUE(Variant(Currency{1}).IsNumeric());
    EXPECT_FALSE(Variant("1").IsNumeric());
}

// The flag is combined with the base type, so code comparing VarType() with a plain kind has to
// apply varTypeMask first. Copying keeps the flag, and reading the value ignores it.
TEST_F(VariantTest, ByReferenceIsAFlagOnTheType) {
    Variant v(5);
    v.SetByRef(true);
    EXPECT_EQ(VarType(v), varInteger | varByRef);
    EXPECT_EQ(VarType(v) & varTypeMask, varInteger);
    Variant copy = v;
    EXPECT_TRUE(copy.ByRef());
    EXPECT_EQ(copy.AsInteger(), 5);
}

// True converts to -1. Fractions round half to even, so 2.5 gives 2 and 3.5 gives 4, unlike
// FormatFloat, which rounds 2.5 up. Currency{12345} stands for 1.2345 and gives 1. Text may hold a
// fraction too: "7.6" is read as a number and rounds to 8.
TEST_F(VariantTest, ConvertsToInteger) {
    struct {
        Variant v;
        int32_t expected;
    } cases[] = {
        {Variant(), 0},
        {Variant(true), -1},
        {Variant(false), 0},
        {Variant(uint8_t(200)), 200},
        {Variant(int16_t(-300)), -300},
        {Variant(2.5), 2},  // rounding half to even
        {Variant(3.5), 4},
        {Variant(-2.6), -3},
        {Variant(Currency{12345}), 1},
        {Variant(" 42"), 42},
        {Variant("-17"), -17},
        {Variant("7.6"), 8},
        {Variant::OleStr("12"), 12},
        {Variant(TDateTime(45000.25)), 45000},
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.AsInteger(), c.expected) << c.v.AsString();
}

TEST_F(VariantTest, ConversionErrors) {
    // a text that is no number: a conversion error naming the text
    try {
        Variant("abc").AsInteger();
        FAIL();
    } catch (const EConvertError& e) {
        // Looks just for the quoted input, so the rest of the message may change without breaking
        // the test.
        EXPECT_NE(e.Message().find("'abc'"), std::string::npos) << e.Message();
    }
    try {
        Variant("1,5x").AsDouble();
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_NE(e.Message().find("'1,5x'"), std::string::npos) << e.Message();
    }
    // An empty text is an error, whereas an empty Variant converts to 0.
    EXPECT_THROW(Variant("").AsInteger(), EConvertError);
    EXPECT_THROW(Variant("soon").AsDateTime(), EConvertError);
    // null and arrays do not convert
    EXPECT_THROW(Variant::Null().AsInteger(), EVariantTypeCastError);
    EXPECT_THROW(Variant::Null().AsDouble(), EVariantTypeCastError);
    EXPECT_THROW(Variant::Null().AsBoolean(), EVariantTypeCastError);
    EXPECT_THROW(VarArrayOf({1, 2}).AsInteger(), EVariantTypeCastError);
    EXPECT_THROW(VarArrayOf({1, 2}).AsString(), EVariantTypeCastError);
    // out of range: overflow
    EXPECT_THROW(Variant(3e9).AsInteger(), EVariantOverflowError);
    EXPECT_THROW(Variant(int64_t(1) << 40).AsInteger(), EVariantOverflowError);
    // 2 to the power 63 is one past the int64 maximum; reading its bits as signed would give a
    // negative number.
    EXPECT_THROW(Variant(uint64_t(1) << 63).AsInt64(), EVariantOverflowError);
    EXPECT_THROW(Variant(40000).AsSmallInt(), EVariantOverflowError);
    // The text is a valid number, so the failure is an overflow of the 16-bit range, not a
    // conversion error.
    EXPECT_THROW(Variant("40000").AsSmallInt(), EVariantOverflowError);
    EXPECT_THROW(Variant(1e300).AsCurrency(), EVariantOverflowError);
    // The lowest 16-bit value is still in range, which guards against a limit set one too tight.
    EXPECT_EQ(Variant(-32768).AsSmallInt(), -32768);
}

// Zero and empty are false, other numbers true, and text must be a word or number that reads as a
// boolean. Currency keeps four decimals as an integer scaled by 10000, so "1.23456" becomes
// 12345.6 and rounds to 12346.
TEST_F(VariantTest, ConvertsToDoubleBooleanAndDate) {
    EXPECT_DOUBLE_EQ(Variant("1234.5").AsDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(Variant(Currency{-25000}).AsDouble(), -2.5);
    EXPECT_DOUBLE_EQ(Variant(uint64_t(10)).AsDouble(), 10.0);
    EXPECT_DOUBLE_EQ(Variant(true).AsDouble(), -1.0);
    EXPECT_TRUE(Variant("True").AsBoolean());
    EXPECT_FALSE(Variant("false").AsBoolean());
    EXPECT_TRUE(Variant(2).AsBoolean());
    EXPECT_FALSE(Variant(0.0).AsBoolean());
    EXPECT_FALSE(Variant().AsBoolean());
    EXPECT_THROW(Variant("maybe").AsBoolean(), EConvertError);
    // Read day first because the fixture pins the date format; a bare number, as in the next
    // check, is taken as the day count itself.
    EXPECT_DOUBLE_EQ(Variant("29/02/2024").AsDateTime().Val, EncodeDate(2024, 2, 29).Val);
    EXPECT_DOUBLE_EQ(Variant(45000).AsDateTime().Val, 45000.0);
    EXPECT_EQ(Variant(2.5).AsCurrency().Scaled, 25000);
    EXPECT_EQ(Variant(7).AsCurrency().Scaled, 70000);
    EXPECT_EQ(Variant("1.23456").AsCurrency().Scaled, 12346);
}

// A date shows its time only when it has one: adding 0.5 gives 12:00:00. 0.1f must be written at
// single precision, since widened to double it would show extra digits. The largest uint64 would
// print as -1 if read as signed. Null gives an empty text here, although its numeric conversions
// throw.
TEST_F(VariantTest, ConvertsToText) {
    struct {
        Variant v;
        const char* text;
    } cases[] = {
        {Variant(), ""},
        {Variant::Null(), ""},
        {Variant(true), "True"},
        {Variant(-12), "-12"},
        {Variant(uint64_t(18446744073709551615ULL)), "18446744073709551615"},
        {Variant(1234.5), "1234.5"},
        {Variant(0.1f), "0.1"},
        {Variant(Currency{12345}), "1.2345"},
        {Variant(Currency{-10000}), "-1"},
        {Variant(EncodeDate(2024, 2, 29)), "29/02/2024"},
        {Variant(TDateTime(EncodeDate(2024, 2, 29).Val + 0.5)), "29/02/2024 12:00:00"},
        {Variant("Pensión"), "Pensión"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.AsString(), c.text);
    // The default replaces the empty text that null would otherwise give.
    EXPECT_EQ(VarToStrDef(Variant::Null(), "(null)"), "(null)");
    EXPECT_EQ(VarToStr(Variant(3)), "3");
}

struct EqCase {
    Variant a, b;
    bool equal;
};

// Integers must not be compared through double: 9007199254740993 is 2 to the power 53 plus 1 and
// would round to its neighbour. The largest uint64 and -1 share their bits but differ in value.
// Text that is no number makes the result false, not an exception. Empty equals 0 and "", while
// null equals neither of them, nor empty.
TEST_F(VariantTest, EqualityAcrossKinds) {
    const EqCase cases[] = {
        // numbers by value across kinds
        {Variant(int16_t(5)), Variant(5), true},
        {Variant(5), Variant(int64_t(5)), true},
        {Variant(uint8_t(5)), Variant(5.0), true},
        {Variant(5), Variant(5.5), false},
        {Variant(Currency{50000}), Variant(5), true},
        {Variant(uint64_t(18446744073709551615ULL)), Variant(int64_t(-1)), false},
        {Variant(int64_t(9007199254740993LL)), Variant(int64_t(9007199254740992LL)), false},
        {Variant(true), Variant(-1), true},
        // texts by content, numeric texts by value
        {Variant("abc"), Variant("abc"), true},
        {Variant("abc"), Variant("ABC"), false},
        {Variant("abc"), Variant::OleStr("abc"), true},
        {Variant("12"), Variant(12), true},
        {Variant(12), Variant(" 12.0"), true},
        {Variant("12"), Variant(13), false},
        {Variant("abc"), Variant(0), false},
        {Variant(EncodeDate(2024, 2, 29)), Variant("29/02/2024"), true},
        {Variant(EncodeDate(2024, 2, 29)), Variant(45351.0), true},
        // empty and null
        {Variant(), Variant(), true},
        {Variant(), Variant(0), true},
        {Variant(), Variant(""), true},
        {Variant(), Variant(1), false},
        {Variant(), Variant("x"), false},
        {Variant::Null(), Variant::Null(), true},
        {Variant::Null(), Variant(), false},
        {Variant::Null(), Variant(0), false},
        {Variant::Null(), Variant(""), false},
        // arrays element by element
        {VarArrayOf({1, "a"}), VarArrayOf({1, "a"}), true},
        {VarArrayOf({1, "a"}), VarArrayOf({1, "b"}), false},
        {VarArrayOf({1}), Variant(1), false},
    };
    for (const EqCase& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << VarTypeName(c.a.Type()) << " " << VarTypeName(c.b.Type());
        // Both operand orders are run, so a rule handled for just one order of kinds fails here.
        EXPECT_EQ(c.b == c.a, c.equal) << "symmetric";
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

// Bounds are inclusive, so 1 to 3 holds three elements, and an index outside them throws. Elements
// of a typed array start as zero of that type, not as empty. An array without elements has a high
// bound one below its low bound, here -1. Asking a plain value for bounds or elements throws.
TEST_F(VariantTest, ArraysHaveBoundsAndCopyDeeply) {
    Variant a = VarArrayOf({1, "dos", 3.5});
    EXPECT_TRUE(VarIsArray(a));
    EXPECT_EQ(VarType(a), varArray | varVariant);
    EXPECT_EQ(VarArrayLowBound(a), 0);
    EXPECT_EQ(VarArrayHighBound(a), 2);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(a[1].AsString(), "dos");

    Variant b = a;
    b[1] = Variant("tres");
    EXPECT_EQ(a[1].AsString(), "dos") << "a copy owns its elements";

    Variant c = VarArrayCreate(1, 3, varInteger);
    EXPECT_EQ(VarType(c), varArray | varInteger);
    EXPECT_EQ(c.LowBound(), 1);
    EXPECT_EQ(c.HighBound(), 3);
    EXPECT_EQ(c[1].AsInteger(), 0);
    EXPECT_EQ(VarType(c[1]), varInteger);
    EXPECT_THROW(c[0], EVariantBadIndexError);
    EXPECT_THROW(c[4], EVariantBadIndexError);

    Variant none = VarArrayOf(std::vector<Variant>{});
    EXPECT_TRUE(none.IsArray());
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.HighBound(), -1);

    EXPECT_THROW(Variant(1).LowBound(), EVariantError);
    EXPECT_THROW(Variant(1)[0], EVariantError);
    // The high bound is two below the low one. One below would be the empty array, so only larger
    // gaps are refused.
    EXPECT_THROW(VarArrayCreate(3, 1), EVariantError);
}

// Counts and offsets worked out in plain int could overflow at these bounds. The row from kMax to
// kMax - 1 is the empty array at the upper end.
TEST_F(VariantTest, ArraysMaySitAtTheEndsOfTheIntRange) {
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    struct Case {
        int Low, High, Count;
    };
    const Case cases[] = {{kMin, kMin, 1}, {kMin, kMin + 2, 3}, {kMax, kMax, 1}, {kMax - 2, kMax, 3}, {kMax, kMax - 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Low) + ".." + std::to_string(c.High));
        Variant a = VarArrayCreate(c.Low, c.High, varInteger);
        EXPECT_EQ(a.Count(), c.Count);
        EXPECT_EQ(a.LowBound(), c.Low);
        EXPECT_EQ(a.HighBound(), c.High);
        if (c.Count > 0) {
            a[c.High] = Variant(int32_t(7));
            EXPECT_EQ(a[c.High].AsInteger(), 7);
            // With one element, Low and High are the same slot and read back the 7 just stored;
            // otherwise the low slot still holds its initial 0.
            EXPECT_EQ(a[c.Low].AsInteger(), c.Count == 1 ? 7 : 0);
            // The guards keep the test's own arithmetic in range: kMin - 1 and kMax + 1 would
            // overflow int, which is undefined.
            if (c.Low > kMin) {
                EXPECT_THROW(a[c.Low - 1], EVariantBadIndexError);
            }
            if (c.High < kMax) {
                EXPECT_THROW(a[c.High + 1], EVariantBadIndexError);
            }
        }
    }
    EXPECT_THROW(VarArrayCreate(kMin + 2, kMin), EVariantError);
    // High - low + 1 is -4294967294 here, which would wrap to 2 in 32 bits and look like a valid
    // count.
    EXPECT_THROW(VarArrayCreate(kMax, kMin), EVariantError);
}

// Variant promises more than the usual valid but unspecified state: the source must be empty after
// a move.
TEST_F(VariantTest, MovedFromIsEmpty) {
    Variant a("texto");
    Variant b = std::move(a);
    EXPECT_EQ(b.AsString(), "texto");
    EXPECT_TRUE(a.IsEmpty());  // NOLINT(bugprone-use-after-move)
}

// The target's range is checked: 300 exceeds a byte's 255 and -1 lies below a word's 0, so both
// throw instead of wrapping.
TEST_F(VariantTest, VarAsTypeConverts) {
    EXPECT_EQ(VarType(VarAsType(Variant("12"), varInteger)), varInteger);
    EXPECT_EQ(VarAsType(Variant("12"), varSmallint).AsInteger(), 12);
    EXPECT_EQ(VarType(VarAsType(Variant(12), varUString)), varUString);
    EXPECT_EQ(VarAsType(Variant(12), varOleStr).AsString(), "12");
    EXPECT_THROW(VarAsType(Variant(300), varByte), EVariantOverflowError);
    EXPECT_THROW(VarAsType(Variant(-1), varWord), EVariantOverflowError);
}

// Uses no fixture, since scaling involves no text and so no format settings. Scaled is the amount
// times 10000: 1.5 is held as 15000, and 123456 reads back as 12.3456.
TEST(Currency, FromDoubleScalesByTenThousand) {
    EXPECT_EQ(Currency::FromDouble(1.5).Scaled, 15000);
    EXPECT_EQ(Currency::FromDouble(-2.25).Scaled, -22500);
    EXPECT_DOUBLE_EQ(Currency{123456}.ToDouble(), 12.3456);
}

}  // namespace
