// The string layouts that cross the module boundary: the wide COM string
// (byte-length prefix, UTF-16, terminator) and the reference-counted string,
// with the UTF-8 conversions both use.
#include <gtest/gtest.h>

#include <cstring>

#include "host/include/ZfString.h"
#include "host/include/ZfUString.h"

namespace {

// Checks the two string layouts through their C functions, their wrapper classes and the raw
// memory before the first character. One table sends each text through the converters and both
// wrappers, so all the paths must agree, and a second table with a surrogate test covers input
// that has no valid conversion. The remaining tests pin the rules that callers depend on for null,
// empty and oversized text, ownership and reference counts. PrefixOf takes the byte count from the
// four bytes ahead of the text, using memcpy so that alignment and aliasing do not matter.
uint32_t PrefixOf(const char16_t* bstr) {
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(bstr) - 4, 4);
    return bytes;
}

struct RoundTrip {
    // Becomes the suffix of the test's name, so it must be unique within the table and made of
    // letters, digits or underscores.
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

class Utf8RoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(Utf8RoundTrip, ConvertsBothWaysAndKeepsTheByteLengthPrefix) {
    const RoundTrip& c = GetParam();
    EXPECT_EQ(host::Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(host::Utf16ToUtf8(c.utf16), c.utf8);

    host::WideString s = host::WideString::FromUtf8(c.utf8);
    ASSERT_FALSE(s.IsNull());
    EXPECT_EQ(s.Length(), c.utf16.size());
    // The prefix counts bytes without the terminator. "LOCAL" has 5 units and gives 10; the
    // surrogate pair text has 8 characters but 10 units and gives 20.
    EXPECT_EQ(ZfSysStringByteLen(s.Get()), 2 * c.utf16.size());
    EXPECT_EQ(PrefixOf(s.Get()), 2 * c.utf16.size());
    EXPECT_EQ(s.Get()[c.utf16.size()], u'\0') << "terminator after the characters";
    EXPECT_EQ(s.View(), c.utf16);
    EXPECT_EQ(s.ToUtf8(), c.utf8);

    host::UString u = host::UString::FromUtf8(c.utf8);
    // This layout counts UTF-16 units, not bytes, so "LOCAL" gives 5 here.
    EXPECT_EQ(u.Length(), static_cast<int32_t>(c.utf16.size()));
    EXPECT_EQ(u.View(), c.utf16);
    EXPECT_EQ(u.ToUtf8(), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8RoundTrip,
    testing::Values(RoundTrip{"ascii", "LOCAL", u"LOCAL"},
                    RoundTrip{"accents", "Clasificación Ñandú ü", u"Clasificación Ñandú ü"},
                    RoundTrip{"threeByte", "€ ∑", u"€ ∑"},
                    RoundTrip{"surrogatePairs", "nota 𝄞 😀", u"nota \xD834\xDD1E \xD83D\xDE00"},
                    RoundTrip{"embeddedBlanks", " a  b ", u" a  b "}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(WideString, EmptyAndNullAreDistinctButBothEmpty) {
    EXPECT_EQ(ZfSysAllocString(nullptr), nullptr);
    EXPECT_EQ(ZfSysAllocStringUtf8(nullptr, 0), nullptr);
    EXPECT_EQ(ZfSysStringLen(nullptr), 0u);
    EXPECT_EQ(ZfSysStringByteLen(nullptr), 0u);
    ZfSysFreeString(nullptr);  // allowed

    // Empty text is a real allocation with a terminator and has to be freed, whereas null stands
    // for no string at all.
    ZfBSTR empty = ZfSysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ZfSysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    ZfSysFreeString(empty);

    EXPECT_EQ(host::WideString().View(), u"");
    EXPECT_EQ(host::BstrToUtf8(nullptr), "");
}

TEST(WideString, LengthComesFromThePrefixSoInnerNullsSurvive) {
    // A search for the terminator would stop after one character; only the stored length gives 3.
    const char16_t text[] = {u'a', 0, u'b'};
    ZfBSTR s = ZfSysAllocStringLen(text, 3);
    EXPECT_EQ(ZfSysStringLen(s), 3u);
    EXPECT_EQ(host::View(s), std::u16string_view(text, 3));
    ZfSysFreeString(s);

    // Without source text the call still returns a buffer of the requested length, filled with
    // zeros.
    ZfBSTR zeroed = ZfSysAllocStringLen(nullptr, 4);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(host::View(zeroed), std::u16string(4, u'\0'));
    ZfSysFreeString(zeroed);
}

TEST(WideString, TooLongForThePrefixIsRefused) {
    EXPECT_EQ(ZfSysAllocStringLen(nullptr, UINT32_MAX), nullptr);
    // 2147483647 units take 4294967294 bytes, which the prefix could just hold, but the 4 bytes of
    // prefix and 2 of terminator push the total past 32 bits. The size must be checked before it
    // can wrap round to a small allocation.
    EXPECT_EQ(ZfSysAllocStringLen(nullptr, UINT32_MAX / 2), nullptr);
}

TEST(WideString, ResultVariableIsReplacedAndOwnedByTheCaller) {
    ZfBSTR result = ZfSysAllocString(u"previous");
    ASSERT_EQ(ZfSysReAllocString(&result, u"fresh"), 1);
    EXPECT_EQ(host::View(result), u"fresh");
    // A null source is a success that leaves the variable null; only a missing variable returns 0.
    ASSERT_EQ(ZfSysReAllocString(&result, nullptr), 1);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(ZfSysReAllocString(nullptr, u"x"), 0);

    host::WideString owned = host::WideString::FromUtf8("old");
    ZfSysReAllocString(owned.Out(), u"new");
    EXPECT_EQ(owned.ToUtf8(), "new");
    // Detach gives up ownership without freeing and Attach below takes it over, so the string has
    // exactly one owner at each point.
    ZfBSTR detached = owned.Detach();
    EXPECT_TRUE(owned.IsNull());
    EXPECT_EQ(host::View(detached), u"new");
    host::WideString back = host::WideString::Attach(detached);
    host::WideString copy = back.Copy();
    // A copy has characters of its own, unlike a UString copy, which shares them.
    EXPECT_NE(copy.Get(), back.Get());
    EXPECT_EQ(copy.View(), back.View());
}

TEST(WideString, WipeClearsTheString) {
    host::WideString key = host::WideString::FromUtf8("secreto");
    key.Wipe();
    EXPECT_TRUE(key.IsNull());
}

struct Malformed {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

class MalformedUtf8 : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedUtf8, BecomesReplacementCharacters) {
    EXPECT_EQ(host::Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

// How many replacements appear depends on where decoding fails. E2 82 is a good start cut short
// and becomes one; C0 can never start a sequence, so C0 AF becomes two. The literals are split
// before "b" because a hex escape would otherwise take that letter as another digit.
INSTANTIATE_TEST_SUITE_P(
    Bytes, MalformedUtf8,
    testing::Values(Malformed{"loneContinuation", "a\x80" "b", u"a\xFFFD" "b"},
                    Malformed{"truncatedAtEnd", "a\xC3", u"a\xFFFD"},
                    Malformed{"truncatedBeforeAscii", "\xE2\x82z", u"\xFFFDz"},
                    Malformed{"overlongSlash", "\xC0\xAF", u"\xFFFD\xFFFD"},
                    Malformed{"overlongThreeByte", "\xE0\x80\xAF", u"\xFFFD"},
                    Malformed{"encodedSurrogate", "\xED\xA0\x80", u"\xFFFD"},
                    Malformed{"aboveUnicode", "\xF4\x90\x80\x80", u"\xFFFD"},
                    Malformed{"invalidLead", "\xFF", u"\xFFFD"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST(Utf16ToUtf8, UnpairedSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(host::Utf16ToUtf8(u"a\xD800"), "a\xEF\xBF\xBD");
    EXPECT_EQ(host::Utf16ToUtf8(u"\xDC00z"), "\xEF\xBF\xBDz");
    // The high surrogate has no partner, so only it is replaced and the "a" after it survives.
    EXPECT_EQ(host::Utf16ToUtf8(std::u16string(u"\xD83D" u"a")), "\xEF\xBF\xBD" "a");
}

TEST(UString, ReferencesAreCountedAndTheLastReleaseFrees) {
    host::UString a(u"600");
    EXPECT_EQ(a.RefCount(), 1);
    {
        host::UString b = a;
        EXPECT_EQ(a.RefCount(), 2);
        EXPECT_EQ(b.Get(), a.Get()) << "a copy shares the characters";
        // Share takes a raw pointer that someone else already holds and adds a reference of its
        // own, so the count goes from 2 to 3.
        host::UString c = host::UString::Share(a.Get());
        EXPECT_EQ(a.RefCount(), 3);
        host::UString moved = std::move(c);
        EXPECT_EQ(a.RefCount(), 3) << "a move takes no reference";
    }
    // Leaving the block released `b` and `moved`; the emptied `c` had nothing to release, so 3
    // falls back to 1.
    EXPECT_EQ(a.RefCount(), 1);

    // The header sits right before the characters: count, then length.
    const auto* header = reinterpret_cast<const ZfUStrHeader*>(a.Get()) - 1;
    EXPECT_EQ(header->refCount, 1);
    EXPECT_EQ(header->length, 3);
    EXPECT_EQ(a.Get()[3], u'\0');
}

TEST(UString, EmptyIsNullAndConstantsAreNeverFreed) {
    EXPECT_EQ(ZfUStrNew(u"x", 0), nullptr);
    EXPECT_EQ(ZfUStrNew(u"x", -5), nullptr);
    EXPECT_EQ(host::UString(u"").Get(), nullptr);
    EXPECT_EQ(ZfUStrLength(nullptr), 0);
    ZfUStrAddRef(nullptr);
    ZfUStrRelease(nullptr);

    // A count of -1 marks a constant that counting must leave alone. The characters have to follow
    // the header directly, as the functions find it by stepping back from the text pointer.
    static struct {
        ZfUStrHeader header{-1, 2};
        char16_t text[3] = {u'4', u'2', 0};
    } constant;
    ZfUStr literal = constant.text;
    ZfUStrAddRef(literal);
    ZfUStrRelease(literal);
    ZfUStrRelease(literal);  // would free a static block if counted
    EXPECT_EQ(ZfUStrRefCount(literal), -1);
    EXPECT_EQ(ZfUStrLength(literal), 2);
}

}  // namespace
