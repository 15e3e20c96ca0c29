/*
 * Checks the wire codec in both directions: values are encoded, written as text, parsed and
 * decoded again, while fixed JSON texts are matched against exact output, expected values or an
 * EConvertError. The tests go from single variants to method calls, provider requests and row
 * sets, then to errors, text helpers and size limits. Some use the functions that work on Json
 * values, others the ones that read and write text directly, and one test holds both readers to
 * the same outcome. SameVariant does the comparing, because a value that returns with another kind
 * or flag counts as a failure.
 */
#include "platform/remote/WireCodec.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include <algorithm>

#include "VariantCompare.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

using namespace remote;
using remote_test::ByRef;
using remote_test::SameVariant;
using rtl::Variant;

namespace {

// Bounds are inclusive, so the high bound is low + count - 1: low 1 with three items gives 1..3.
Variant SmallintArray(int low, std::initializer_list<int16_t> items) {
    Variant a = rtl::VarArrayCreate(low, low + static_cast<int>(items.size()) - 1, rtl::varSmallint);
    int i = low;
    // Items are addressed by the array's own bounds, so the index starts at low and not at 0.
    for (int16_t v : items) a[i++] = Variant(v);
    return a;
}

// Name serves twice: in the trace of the running case and as the starting path in SameVariant's
// failure text.
struct KindCase {
    const char* Name;
    Variant Value;
};

std::vector<KindCase> EveryKind() {
    // Currency is an int64 counted in ten-thousandths, so the lowest value stands for
    // -922337203685477.5808. It has no positive counterpart, which catches a writer that negates
    // the number before printing it.
    rtl::Currency cyMin{std::numeric_limits<int64_t>::min()};
    rtl::Currency cyMax{std::numeric_limits<int64_t>::max()};
    // Null and empty both appear below the top level, so the two have to stay apart inside arrays
    // as well.
    Variant nested = rtl::VarArrayOf({Variant(int32_t(1)), rtl::VarArrayOf({Variant("a"), Variant::Null()}), Variant()});
    // Bounds -2..0 give three slots. They hold three different kinds, and the last one is marked
    // by reference, so the flag must survive on an item and not just on a whole argument.
    Variant lowMinusTwo = rtl::VarArrayCreate(-2, 0, rtl::varVariant);
    lowMinusTwo[-2] = Variant(int16_t(7));
    lowMinusTwo[-1] = Variant::OleStr("ole");
    lowMinusTwo[0] = ByRef(Variant(2.5));
    return {
        {"empty", Variant()},
        {"null", Variant::Null()},
        {"true", Variant(true)},
        {"false", Variant(false)},
        {"shortint min", Variant(int8_t(-128))},
        {"byte max", Variant(uint8_t(255))},
        {"smallint min", Variant(int16_t(-32768))},
        {"smallint 12", Variant(int16_t(12))},
        {"word max", Variant(uint16_t(65535))},
        {"integer min", Variant(std::numeric_limits<int32_t>::min())},
        {"integer 0", Variant(int32_t(0))},
        {"longword max", Variant(std::numeric_limits<uint32_t>::max())},
        {"int64 min", Variant(std::numeric_limits<int64_t>::min())},
        {"int64 small", Variant(int64_t(5))},
        {"uint64 max", Variant(std::numeric_limits<uint64_t>::max())},
        {"single 0.1", Variant(0.1f)},
        {"single max", Variant(std::numeric_limits<float>::max())},
        {"double 0.1", Variant(0.1)},
        {"double integral", Variant(5.0)},
        {"double negative zero", Variant(-0.0)},
        {"double max", Variant(std::numeric_limits<double>::max())},
        {"double denormal", Variant(std::numeric_limits<double>::denorm_min())},
        {"double NaN", Variant(std::numeric_limits<double>::quiet_NaN())},
        {"double +inf", Variant(std::numeric_limits<double>::infinity())},
        {"double -inf", Variant(-std::numeric_limits<double>::infinity())},
        {"single NaN", Variant(std::numeric_limits<float>::quiet_NaN())},
        {"currency 0", Variant(rtl::Currency{0})},
        {"currency -0.0001", Variant(rtl::Currency{-1})},
        {"currency 12.34", Variant(rtl::Currency{123400})},
        {"currency min", Variant(cyMin)},
        {"currency max", Variant(cyMax)},
        {"date epoch", Variant(rtl::TDateTime(0.0))},
        {"date noon", Variant(rtl::TDateTime(45382.5))},
        {"date odd fraction", Variant(rtl::TDateTime(45382.123456789123))},
        {"date before epoch", Variant(rtl::TDateTime(-1.25))},
        {"ustring empty", Variant(std::string())},
        {"ustring accents", Variant("Prenómina año €")},
        {"ustring with NUL", Variant(std::string("a\0b", 3))},
        {"ustring invalid UTF-8", Variant(std::string("\xff\xfe\x80", 3))},
        {"olestr", Variant::OleStr("Selección")},
        {"olestr binary", Variant::OleStr(std::string("\x00\xc3", 2))},
        {"ansistring", Variant::AnsiStr("plain")},
        {"empty array", rtl::VarArrayOf(std::vector<Variant>{})},
        {"variant array", rtl::VarArrayOf({Variant(int32_t(1)), Variant("a"), Variant::Null()})},
        {"smallint array from 1", SmallintArray(1, {3, -4, 5})},
        {"empty array from 5", rtl::VarArrayCreate(5, 4, rtl::varInteger)},
        {"array from -2 with by-ref item", lowMinusTwo},
        {"nested arrays", nested},
    };
}

}  // namespace

// The value goes through real text instead of handing the Json value straight to the decoder, so
// number formatting, escaping and parsing are covered too.
TEST(WireCodecVariant, EveryKindSurvivesARoundTripThroughJsonText) {
    for (const auto& c : EveryKind()) {
        for (bool byRef : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (byRef ? " (by reference)" : ""));
            // The flag is set on a copy because the case itself is const. Setting it in both
            // passes gives each sample one trip with the mark and one without.
            Variant original = c.Value;
            original.SetByRef(byRef);
            const std::string text = DumpJson(VariantToJson(original));
            Variant back = VariantFromJson(ParseJson(text));
            EXPECT_TRUE(SameVariant(original, back, c.Name)) << text;
        }
    }
}

// Fixes which values are written bare and which need an object with a "type". A bare form is
// possible only where the reader can infer the kind, so a smallint 5 is tagged while an integer 5
// is not, and an integer passed by reference loses its bare form because the flag needs a place.
TEST(WireCodecVariant, CommonKindsArePlainJsonAndOthersAreTagged) {
    struct Shape {
        Variant Value;
        const char* Json;
    };
    // Worked values: currency -123400 divided by 10000 is -12.34 with the trailing zeros dropped,
    // and 7 is 0.0007. The double 5.0 keeps its decimal point, or it would read back as an
    // integer. Infinity has no JSON number and goes as a text, and the byte FF is not UTF-8 and
    // goes as base64. Keys come in the order of their names.
    const Shape shapes[] = {
        {Variant::Null(), "null"},
        {Variant(true), "true"},
        {Variant(int32_t(5)), "5"},
        {Variant(5.0), "5.0"},
        {Variant("año"), "\"año\""},
        {rtl::VarArrayOf({Variant(int32_t(1)), Variant("a")}), "[1,\"a\"]"},
        {Variant(), "{\"type\":\"empty\"}"},
        {Variant(int16_t(5)), "{\"type\":\"smallint\",\"value\":5}"},
        {ByRef(Variant(int32_t(5))), "{\"byref\":true,\"type\":\"integer\",\"value\":5}"},
        {Variant(rtl::Currency{-123400}), "{\"type\":\"currency\",\"value\":\"-12.34\"}"},
        {Variant(rtl::Currency{7}), "{\"type\":\"currency\",\"value\":\"0.0007\"}"},
        {Variant(rtl::TDateTime(45382.5)), "{\"type\":\"date\",\"value\":45382.5}"},
        {Variant(std::numeric_limits<double>::infinity()), "{\"type\":\"double\",\"value\":\"Infinity\"}"},
        {Variant(std::string("\xff", 1)), "{\"base64\":\"/w==\",\"type\":\"ustring\"}"},
        {SmallintArray(1, {3}), "{\"elementType\":\"smallint\",\"items\":[{\"type\":\"smallint\",\"value\":3}],"
                                "\"low\":1,\"type\":\"array\"}"},
    };
    for (const auto& s : shapes) EXPECT_EQ(DumpJson(VariantToJson(s.Value)), s.Json);
}

// Covers forms that the encoder tests do not show but the decoder accepts, such as dates written
// as text, currency given as a number and an array without bounds or element type.
TEST(WireCodecVariant, HandWrittenJsonDecodesToTheIntendedKind) {
    struct Case {
        const char* Json;
        Variant Expected;
    };
    // A bare integer takes the first kind that holds it: 5 is a 32-bit integer, 3000000000 exceeds
    // 2147483647 and becomes int64, and 18446744073709551615 needs uint64. In dates before
    // 1899-12-30 the fraction is still the time of day: 1899-12-29 is day -1 and 06:00 is a
    // quarter, which gives -1.25 and not -0.75.
    const Case cases[] = {
        {"5", Variant(int32_t(5))},
        {"-2147483648", Variant(std::numeric_limits<int32_t>::min())},
        {"3000000000", Variant(int64_t(3000000000))},
        {"18446744073709551615", Variant(std::numeric_limits<uint64_t>::max())},
        {"1.5", Variant(1.5)},
        {"\"x\"", Variant("x")},
        {"{\"type\":\"date\",\"value\":\"2024-03-31\"}", Variant(rtl::EncodeDate(2024, 3, 31))},
        {"{\"type\":\"date\",\"value\":\"2024-03-31 12:00:00\"}", Variant(rtl::TDateTime(rtl::EncodeDate(2024, 3, 31).Val + 0.5))},
        {"{\"type\":\"date\",\"value\":\"2024-03-31T18:00:00.000\"}", Variant(rtl::TDateTime(rtl::EncodeDate(2024, 3, 31).Val + 0.75))},
        {"{\"type\":\"date\",\"value\":\"1899-12-29 06:00:00\"}", Variant(rtl::TDateTime(-1.25))},
        {"{\"type\":\"currency\",\"value\":5}", Variant(rtl::Currency{50000})},
        {"{\"type\":\"currency\",\"value\":\"-922337203685477.5808\"}", Variant(rtl::Currency{std::numeric_limits<int64_t>::min()})},
        {"{\"type\":\"currency\",\"value\":\"+.5\"}", Variant(rtl::Currency{5000})},
        {"{\"type\":\"ustring\",\"base64\":\"/w==\"}", Variant(std::string("\xff", 1))},
        {"{\"type\":\"single\",\"value\":2}", Variant(2.0f)},
        {"{\"type\":\"array\",\"items\":[]}", rtl::VarArrayOf(std::vector<Variant>{})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Json);
        EXPECT_TRUE(SameVariant(VariantFromJson(ParseJson(c.Json)), c.Expected));
    }
}

// Checks the wording as well as the class of the error, so a fault can be found from its message
// alone: what was wrong and, inside arrays, at which item.
TEST(WireCodecVariant, MalformedValuesRaiseConvertErrorsSayingWhatAndWhere) {
    struct Case {
        const char* Json;
        const char* MessagePart;
    };
    // Several cases lie one step past a limit. 922337203685477.5808 is one ten-thousandth above
    // the highest currency, although the same digits with a minus sign are valid. A low bound of
    // 2147483647 with two items would need the high bound 2147483648, and -2147483648 with none
    // would need -2147483649. The last two cases look for the item's position in the message.
    const Case cases[] = {
        {"{\"type\":\"smallint\",\"value\":40000}", "smallint out of range"},
        {"{\"type\":\"byte\",\"value\":-1}", "byte out of range"},
        {"{\"type\":\"int64\",\"value\":9223372036854775808}", "int64 out of range"},
        {"{\"type\":\"nosuch\"}", "unknown variant type \"nosuch\""},
        {"{\"type\":\"variant\"}", "unknown variant type"},
        {"{\"value\":1}", "needs a \"type\""},
        {"{\"type\":\"integer\"}", "needs a \"value\""},
        {"{\"type\":\"integer\",\"value\":1.5}", "an integer is expected"},
        {"{\"type\":\"boolean\",\"value\":1}", "true or false"},
        {"{\"type\":\"currency\",\"value\":\"1.23456\"}", "more than four decimals"},
        {"{\"type\":\"currency\",\"value\":\"922337203685477.5808\"}", "currency out of range"},
        {"{\"type\":\"currency\",\"value\":\"12a\"}", "malformed currency"},
        {"{\"type\":\"currency\",\"value\":\".\"}", "malformed currency"},
        {"{\"type\":\"date\",\"value\":\"2024-02-30\"}", "malformed date"},
        {"{\"type\":\"date\",\"value\":\"2024-03-31 24:00:00\"}", "malformed date"},
        {"{\"type\":\"date\",\"value\":\"31/03/2024\"}", "malformed date"},
        {"{\"type\":\"ustring\",\"base64\":\"abc\"}", "base64"},
        {"{\"type\":\"ustring\",\"value\":5}", "a text is expected"},
        {"{\"type\":\"array\",\"items\":5}", "needs \"items\""},
        {"{\"type\":\"array\",\"elementType\":\"bogus\",\"items\":[]}", "unknown element type"},
        {"{\"type\":\"array\",\"low\":2147483647,\"items\":[1,2]}", "bounds out of range"},
        {"{\"type\":\"array\",\"low\":-2147483648,\"items\":[]}", "bounds out of range"},
        {"{\"type\":\"smallint\",\"value\":1,\"byref\":\"yes\"}", "byref"},
        {"[1,{\"type\":\"smallint\",\"value\":1e9}]", "[1]"},
        {"{\"type\":\"array\",\"items\":[{\"type\":\"word\",\"value\":-5}]}", "items[0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Json);
        try {
            VariantFromJson(ParseJson(c.Json));
            // Reached only when nothing was thrown. An exception of another class passes the
            // handler below and GoogleTest reports it as a failure.
            ADD_FAILURE() << "no error";
        } catch (const rtl::EConvertError& e) {
            EXPECT_NE(e.Message().find(c.MessagePart), std::string::npos) << e.Message();
        }
    }
}

// The limit is 64 nested arrays, in the bare and in the tagged form alike. A tagged array takes
// two levels of JSON, its object and its item list, but counts as one level of variant.
TEST(WireCodecVariant, NestingIsBoundedSoThatNoBodyCanExhaustTheStack) {
    auto nested = [](int depth, bool tagged) {
        std::string text;
        // Depth 2 gives [[1]] in the bare form. The closing loop must run as often as the opening
        // one, or the text would be refused for its syntax and not for its depth.
        for (int i = 0; i < depth; ++i) text += tagged ? "{\"type\":\"array\",\"items\":[" : "[";
        text += "1";
        for (int i = 0; i < depth; ++i) text += tagged ? "]}" : "]";
        return text;
    };
    for (bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "tagged" : "plain");
        Variant v = VariantFromJson(ParseJson(nested(64, tagged)));
        for (int i = 0; i < 64; ++i) {
            ASSERT_TRUE(v.IsArray());
            // The item is copied out first, because it belongs to the array held by v, which the
            // assignment replaces.
            Variant inner = v[0];
            v = inner;
        }
        EXPECT_TRUE(SameVariant(v, Variant(int32_t(1))));
        // Parsing and decoding share one expression, so a refusal by either step satisfies the
        // test. One level past the limit checks the boundary, and 100000 levels check that the
        // refusal comes before recursion uses up the stack.
        EXPECT_THROW(VariantFromJson(ParseJson(nested(65, tagged))), rtl::EConvertError);
        EXPECT_THROW(VariantFromJson(ParseJson(nested(100000, tagged))), rtl::EConvertError);
    }
}

// The high bound is low + count - 1, computed here where that sum touches the ends of int. One
// item at -2147483648 gives a high bound equal to the low one, and no items at 2147483647 gives
// 2147483646. These are the valid neighbours of the bounds refused among the malformed values.
TEST(WireCodecVariant, ArraysAtTheEndsOfTheBoundRangeDecode) {
    struct Case {
        const char* Json;
        int Low, High;
    };
    const Case cases[] = {
        {"{\"type\":\"array\",\"low\":-2147483648,\"items\":[7]}", std::numeric_limits<int>::min(),
         std::numeric_limits<int>::min()},
        {"{\"type\":\"array\",\"low\":2147483647,\"items\":[7]}", std::numeric_limits<int>::max(),
         std::numeric_limits<int>::max()},
        {"{\"type\":\"array\",\"low\":2147483647,\"items\":[]}", std::numeric_limits<int>::max(),
         std::numeric_limits<int>::max() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Json);
        Variant v = VariantFromJson(ParseJson(c.Json));
        ASSERT_TRUE(v.IsArray());
        EXPECT_EQ(v.LowBound(), c.Low);
        EXPECT_EQ(v.HighBound(), c.High);
        // The empty array has no element at c.High, so it is not indexed. In the other two cases
        // low and high coincide and c.High names the only item.
        if (v.Count() > 0) {
            EXPECT_TRUE(SameVariant(v[c.High], Variant(int32_t(7))));
        }
    }
}

// A value that should be a scalar but nests deeply is refused with a message,
// never written out whole into it.
TEST(WireCodecVariant, DeeplyNestedValuesWhereAScalarBelongsAreRefusedWithoutExhaustingTheStack) {
    // A million levels is far beyond what a recursive walk could take on an ordinary stack, so a
    // decoder that printed or visited the whole value would crash here.
    const int depth = 1000000;
    // The brackets balance, so the text is well-formed JSON and the refusal has to come from the
    // value standing in the wrong place.
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    const std::string deepObject = "{\"a\":" + deep + "}";
    for (const char* type : {"double", "integer", "boolean", "currency", "date", "ustring", "smallint"}) {
        SCOPED_TRACE(type);
        // Looping over pointers avoids copying two megabytes each time, and the address later
        // tells which of the two texts was used.
        for (const std::string* value : {&deep, &deepObject}) {
            const std::string text = std::string("{\"type\":\"") + type + "\",\"value\":" + *value + "}";
            try {
                VariantFromJson(ParseJson(text));
                ADD_FAILURE() << "no error";
            } catch (const rtl::EConvertError& e) {
                EXPECT_LT(e.Message().size(), 200u) << e.Message().substr(0, 200);
                // The message names the sort of value found instead of quoting it, which is what
                // keeps it under 200 characters.
                EXPECT_NE(e.Message().find(value == &deep ? "an array" : "an object"), std::string::npos) << e.Message();
            }
        }
    }
    // The same deep value is put where other decoders expect a name or a number: element type,
    // field type, parameter type and column size. The last case hands the error decoder an array
    // instead of an object.
    struct Case {
        std::string Text;
        std::function<void(const Json&)> Decode;
    };
    const Case cases[] = {
        {"{\"type\":\"array\",\"elementType\":" + deep + ",\"items\":[]}", [](const Json& j) { VariantFromJson(j); }},
        {"{\"provider\":\"P\",\"params\":[{\"name\":\"A\",\"dataType\":" + deep + "}]}",
         [](const Json& j) { ProviderRequestFromJson(j); }},
        {"{\"provider\":\"P\",\"params\":[{\"name\":\"A\",\"paramType\":" + deep + "}]}",
         [](const Json& j) { ProviderRequestFromJson(j); }},
        {"{\"columns\":[{\"name\":\"A\",\"dataType\":\"ftInteger\",\"size\":" + deep + "}]}",
         [](const Json& j) { ProviderAnswerFromJson(j); }},
        {"[" + deep + "]", [](const Json& j) { ErrorAnswerFromJson(j); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.substr(0, 60));
        // Parsed outside the EXPECT_THROW on purpose: parsing has to succeed, so the error
        // expected next can only come from the decoder.
        Json json = ParseJson(c.Text);
        EXPECT_THROW(c.Decode(json), rtl::EConvertError);
    }
}

// Long scalars are cut short in messages.
TEST(WireCodecVariant, LongValuesAreCutShortInMessages) {
    // The value is a text of 100000 characters where an integer belongs. The message must show how
    // it begins and then an ellipsis, so the reader sees what arrived without receiving all of it.
    const std::string text = "{\"type\":\"integer\",\"value\":\"" + std::string(100000, 'x') + "\"}";
    try {
        VariantFromJson(ParseJson(text));
        ADD_FAILURE() << "no error";
    } catch (const rtl::EConvertError& e) {
        EXPECT_LT(e.Message().size(), 200u);
        EXPECT_NE(e.Message().find("\"xxxx"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("..."), std::string::npos) << e.Message();
    }
}

// Both readers, ParseJson and WireDocument, must refuse the same broken texts with the same class
// of error, since callers catch EConvertError.
TEST(WireCodecVariant, MalformedJsonTextIsAConvertError) {
    // A number too big for a double is malformed too, not another kind of error.
    for (const char* text : {"", "{", "[1,]", "{\"method\":}", "nul", "1E400", "{\"method\":\"x\",\"args\":[-1e99999]}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseJson(text), rtl::EConvertError);
        // The braces matter: as a statement, WireDocument(text) would declare a variable called
        // text instead of building a document from the existing one.
        EXPECT_THROW(WireDocument{text}, rtl::EConvertError);
    }
    // A NUL ends nothing, and control characters stand escaped in texts.
    for (const std::string& text : {std::string("4\0", 2), std::string("{}\0{}", 5), std::string("[1]\0 ", 5),
                                   std::string("[\"a\x1b\"]"), std::string("[\"a\tb\"]"), std::string("[1,\x01 2]")}) {
        SCOPED_TRACE(text);
        // The explicit lengths above keep the NUL and what follows it in the string. A reader that
        // stopped at the NUL would see "4" or "{}" and accept it.
        EXPECT_THROW(ParseJson(text), rtl::EConvertError);
        EXPECT_THROW(WireDocument{text}, rtl::EConvertError);
    }
    // Every control character is written escaped and read back.
    std::string controls;
    // Runs over the 31 characters from 0x01 to 0x1F; NUL is not among them.
    for (char c = 1; c < 0x20; ++c) controls += c;
    const std::string written = EncodeVariant(Variant(controls));
    // The cast keeps bytes from 0x80 up from counting as negative, and so as below 0x20, where
    // char is signed.
    for (char c : written) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << written;
    EXPECT_EQ(WireDocument(written).AsVariant().AsString(), controls);
    // Blanks between values and escaped control characters are fine.
    EXPECT_EQ(WireDocument(std::string("\t[ \"a\\tb\\u001b\" ,\r\n1 ]\n")).AsVariant()[0].AsString(), "a\tb\x1b");
}

// Mixes arguments passed by reference and by value, and includes an empty text and an empty array,
// which must arrive as such and not as null or missing. SameVariant compares the flags too, so a
// lost mark fails here.
TEST(WireCodecCall, RequestKeepsMethodArgumentsAndTheirByReferenceFlags) {
    CallRequest request{"BuscarPathProgramaArreglo",
                        {ByRef(rtl::VarArrayOf({Variant("VZafrel")})), Variant("por valor"), ByRef(Variant(std::string())),
                         ByRef(Variant(std::string())), ByRef(rtl::VarArrayOf(std::vector<Variant>{}))}};
    CallRequest back = CallRequestFromJson(ParseJson(DumpJson(CallRequestToJson(request))));
    EXPECT_EQ(back.Method, request.Method);
    ASSERT_EQ(back.Args.size(), request.Args.size());
    for (std::size_t i = 0; i < request.Args.size(); ++i) EXPECT_TRUE(SameVariant(back.Args[i], request.Args[i]));
}

// The method name has to be a text that is not empty, and the arguments a JSON array. The last
// text is well formed around an argument of unknown type, so a fault in one argument refuses the
// whole request.
TEST(WireCodecCall, RequestWithoutMethodOrWithBadArgumentsIsRefused) {
    for (const char* text : {"[]", "{}", "{\"method\":\"\"}", "{\"method\":5}", "{\"method\":\"X\",\"args\":{}}",
                             "{\"method\":\"X\",\"args\":[{\"type\":\"q\"}]}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(CallRequestFromJson(ParseJson(text)), rtl::EConvertError);
    }
    // Arguments are optional: a call without any.
    EXPECT_TRUE(CallRequestFromJson(ParseJson("{\"method\":\"Ping\"}")).Args.empty());
}

// Follows one call from start to end: the client encodes, the server decodes and changes the
// arguments, the answer travels back as text and the client applies it to its own list.
TEST(WireCodecCall, ServerValuesFlowBackOnlyIntoArgumentsPassedByReference) {
    // What the client passes: the login layout (request, empty answer, error text).
    std::vector<Variant> clientArgs = {ByRef(rtl::VarArrayOf({Variant("u")})), ByRef(rtl::VarArrayOf(std::vector<Variant>{})),
                                       ByRef(Variant(std::string())), Variant(int32_t(9))};
    // The server decodes them, notes the flags, and its method overwrites all of them.
    CallRequest received = CallRequestFromJson(CallRequestToJson(CallRequest{"ProgramLogin", clientArgs}));
    // Yields true, true, true, false. They are noted before the overwriting below, because the new
    // values carry no marks of their own and MakeCallAnswer could not tell from them which may be
    // sent back.
    const std::vector<bool> flags = ByRefFlags(received.Args);
    std::vector<Variant> after = received.Args;
    after[1] = rtl::VarArrayOf({Variant("SQLITE"), Variant(int16_t(4)), Variant(true)});
    after[2] = Variant("clave inválida");
    after[3] = Variant(int32_t(-1));  // a by-value argument the method reused
    CallAnswer answer = MakeCallAnswer(Variant(int32_t(1)), after, flags);
    answer.Session = "s-123";

    CallAnswer back = CallAnswerFromJson(ParseJson(DumpJson(CallAnswerToJson(answer))));
    EXPECT_EQ(back.Session, "s-123");
    EXPECT_TRUE(SameVariant(back.Result, Variant(int32_t(1))));
    // Writes into the client's own vector, which is why the checks below look at clientArgs and
    // not at the answer.
    ApplyCallAnswer(back, clientArgs);

    // The server's method left this argument alone, so the client must still hold the same value
    // with the same mark.
    EXPECT_TRUE(SameVariant(clientArgs[0], ByRef(rtl::VarArrayOf({Variant("u")}))));
    // The server assigned a value without a mark, yet the client's argument is still by reference
    // afterwards: applying an answer changes the value and leaves the flag.
    EXPECT_TRUE(SameVariant(clientArgs[1], ByRef(rtl::VarArrayOf({Variant("SQLITE"), Variant(int16_t(4)), Variant(true)}))));
    EXPECT_TRUE(SameVariant(clientArgs[2], ByRef(Variant("clave inválida"))));
    // The server set its copy to -1, but the argument was passed by value, so the client keeps 9.
    EXPECT_TRUE(SameVariant(clientArgs[3], Variant(int32_t(9))));
}

TEST(WireCodecCall, AnswerWithoutSessionLeavesItOutAndFaultyIndexesChangeNothing) {
    // An empty session means there is none, and the key is left out instead of being written as an
    // empty text.
    EXPECT_FALSE(CallAnswerToJson(CallAnswer{Variant(int32_t(0)), {}, ""}).contains("session"));

    struct Case {
        const char* Json;
    };
    const Case faulty[] = {
        {"{\"result\":0,\"byRef\":{\"0\":\"new\",\"1\":\"changed a by-value argument\"}}"},
        {"{\"result\":0,\"byRef\":{\"0\":\"new\",\"7\":\"past the end\"}}"},
    };
    for (const auto& f : faulty) {
        SCOPED_TRACE(f.Json);
        // Index 0 is valid and stands first in both answers. Applying entries one at a time would
        // have turned "old" into "new" before reaching the faulty index, so the indexes must be
        // checked as a whole before anything is written.
        std::vector<Variant> args = {ByRef(Variant("old")), Variant("value")};
        EXPECT_THROW(ApplyCallAnswer(CallAnswerFromJson(ParseJson(f.Json)), args), rtl::EConvertError);
        EXPECT_EQ(args[0].AsString(), "old");
        EXPECT_EQ(args[1].AsString(), "value");
    }
    // These fail while decoding, before there are arguments to compare with: byRef has to be an
    // object whose keys are indexes from 0 up, and the session has to be a text.
    for (const char* text : {"{\"byRef\":[1]}", "{\"byRef\":{\"x\":1}}", "{\"byRef\":{\"-1\":1}}", "{\"session\":5}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(CallAnswerFromJson(ParseJson(text)), rtl::EConvertError);
    }
}

TEST(WireCodecProvider, RequestKeepsProviderTextAndTypedParameters) {
    data::ProviderRequest request;
    request.ProviderName = "DtsPAcumuspP";
    // The text holds a colon name inside quotes that is no parameter. The codec has to carry the
    // command as it stands and must not search it for parameters.
    request.CommandText = "select sum(a.val_acum) from nm_acumu a where a.fec_acum between :FEC_INIC and :FEC_FINA "
                          "and a.nom_x = ':no_param'";
    // The declared type and the value travel separately, which the last entry shows: it is
    // declared an integer but holds null, and both facts have to arrive.
    request.Params = {
        {"FEC_INIC", data::ftDateTime, data::ptInput, Variant(rtl::TDateTime(45292.0))},
        {"COD_EMPR", data::ftSmallint, data::ptInput, Variant(int16_t(12))},
        {"NOM", data::ftString, data::ptInputOutput, Variant("Compañía")},
        {"UNSET", data::ftInteger, data::ptInput, Variant::Null()},
    };
    data::ProviderRequest back = ProviderRequestFromJson(ParseJson(DumpJson(ProviderRequestToJson(request))));
    EXPECT_EQ(back.ProviderName, request.ProviderName);
    EXPECT_EQ(back.CommandText, request.CommandText);
    // An ASSERT, because the loop below indexes both lists and must not run when their sizes
    // differ.
    ASSERT_EQ(back.Params.size(), request.Params.size());
    for (std::size_t i = 0; i < back.Params.size(); ++i) {
        SCOPED_TRACE(request.Params[i].Name);
        EXPECT_EQ(back.Params[i].Name, request.Params[i].Name);
        EXPECT_EQ(back.Params[i].DataType, request.Params[i].DataType);
        EXPECT_EQ(back.Params[i].ParamType, request.Params[i].ParamType);
        EXPECT_TRUE(SameVariant(back.Params[i].Value, request.Params[i].Value));
    }
}

// A provider name is required, each parameter needs a name, and types given by an unknown name or
// number are refused instead of being replaced by a default.
TEST(WireCodecProvider, RequestLayoutFaultsAreRefused) {
    for (const char* text : {"{}", "{\"provider\":\"\"}", "{\"provider\":\"P\",\"params\":{}}",
                             "{\"provider\":\"P\",\"params\":[{\"value\":1}]}",
                             "{\"provider\":\"P\",\"params\":[{\"name\":\"A\",\"dataType\":\"ftNope\"}]}",
                             "{\"provider\":\"P\",\"params\":[{\"name\":\"A\",\"paramType\":99}]}",
                             "{\"provider\":\"P\",\"commandText\":[]}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ProviderRequestFromJson(ParseJson(text)), rtl::EConvertError);
    }
    data::ProviderRequest bad;
    bad.ProviderName = "P";
    // Ten bytes with FF between the quotes, which is not UTF-8. Command text has no base64 form
    // like the one variants have, so the encoder refuses it; sending it altered would change the
    // statement.
    bad.CommandText = std::string("select '\xff'", 10);
    EXPECT_THROW(ProviderRequestToJson(bad), rtl::EConvertError);
}

// The first row holds values that suit their columns, the second holds nulls and mismatched kinds.
// Both must return exactly, so the writer has to tag a cell whose kind cannot be inferred from its
// column.
TEST(WireCodecProvider, AnswerKeepsColumnsAndEveryCellKind) {
    data::ProviderAnswer answer;
    answer.Columns = {
        {"COD_EMPR", data::ftSmallint, 0, false}, {"NRO_CONT", data::ftInteger, 0, false},
        {"INI_EMPR", data::ftFixedChar, 10, true}, {"NOM_EMPR", data::ftString, 80, false},
        {"NIT_EMPR", data::ftFloat, 0, false},     {"FEC_PROC", data::ftDateTime, 0, false},
        {"VAL_ACUM", data::ftCurrency, 0, false},  {"BMP_REPO", data::ftBlob, 0, false},
        {"ACTIVO", data::ftBoolean, 0, false},     {"TOTAL", data::ftLargeint, 0, false},
        {"OTRO", data::ftVariant, 0, false},
    };
    // Ten bytes that include a NUL and two bytes that are not UTF-8. The length is given
    // explicitly, since the literal alone would stop at the NUL. Used both as a plain text and as
    // an AnsiStr, so the two kinds must also stay apart in a blob column.
    const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
    answer.Rows = {
        {Variant(int16_t(1)), Variant(int32_t(1001)), Variant("TRV       "), Variant("Compañía Uno"), Variant(900123456.0),
         Variant(rtl::TDateTime(45382.0)), Variant(rtl::Currency{12345678}), Variant(png), Variant(true),
         Variant(int64_t(1) << 40), Variant(int16_t(3))},
        // Nulls, and values whose kind is not their column's natural one.
        {Variant::Null(), Variant(int16_t(2)), Variant::Null(), Variant(int32_t(5)), Variant(std::numeric_limits<double>::quiet_NaN()),
         Variant::Null(), Variant(2.5), Variant::AnsiStr(png), Variant::Null(), Variant(int32_t(7)), Variant()},
    };
    const std::string text = DumpJson(ProviderAnswerToJson(answer));
    data::ProviderAnswer back = ProviderAnswerFromJson(ParseJson(text));
    // Sizes are asserted before the loops, which index both answers by the same positions.
    ASSERT_EQ(back.Columns.size(), answer.Columns.size());
    for (std::size_t c = 0; c < answer.Columns.size(); ++c) {
        SCOPED_TRACE(answer.Columns[c].Name);
        EXPECT_EQ(back.Columns[c].Name, answer.Columns[c].Name);
        EXPECT_EQ(back.Columns[c].DataType, answer.Columns[c].DataType);
        EXPECT_EQ(back.Columns[c].Size, answer.Columns[c].Size);
        EXPECT_EQ(back.Columns[c].FixedChar, answer.Columns[c].FixedChar);
    }
    ASSERT_EQ(back.Rows.size(), answer.Rows.size());
    // The path passed to SameVariant names column and row, so a failure reads like "TOTAL row 1".
    for (std::size_t r = 0; r < answer.Rows.size(); ++r)
        for (std::size_t c = 0; c < answer.Columns.size(); ++c)
            EXPECT_TRUE(SameVariant(back.Rows[r][c], answer.Rows[r][c], answer.Columns[c].Name + " row " + std::to_string(r)));
}

// The column already states the kind, so a matching cell needs no tag. This keeps large row sets
// short, and the reader has to use the column's type to rebuild the value.
TEST(WireCodecProvider, CellsOfTheirColumnsKindTravelPlain) {
    data::ProviderAnswer answer;
    answer.Columns = {{"A", data::ftSmallint, 0, false}, {"B", data::ftDateTime, 0, false},
                      {"C", data::ftCurrency, 0, false}, {"D", data::ftBlob, 0, false}, {"E", data::ftString, 5, false}};
    answer.Rows = {{Variant(int16_t(5)), Variant(rtl::TDateTime(45382.25)), Variant(rtl::Currency{15000}),
                    Variant(std::string("\x01\x02", 2)), Variant::Null()}};
    // Traced cell by cell: the smallint 5 is bare here though it is tagged as a lone variant, the
    // date is its day number, currency 15000 is 1.5 as a text, the bytes 01 02 are AQI= in base64,
    // and null stays null.
    EXPECT_EQ(DumpJson(ProviderAnswerToJson(answer)["rows"]), "[[5,45382.25,\"1.5\",\"AQI=\",null]]");
}

// A row must have exactly as many cells as there are columns, and this is checked on writing as
// well as on reading.
TEST(WireCodecProvider, RowsThatDoNotFitTheColumnsAreRefused) {
    data::ProviderAnswer answer;
    answer.Columns = {{"A", data::ftInteger, 0, false}};
    answer.Rows = {{Variant(int32_t(1)), Variant(int32_t(2))}};
    EXPECT_THROW(ProviderAnswerToJson(answer), rtl::EConvertError);
    // Besides the extra cell, these cover 70000 in a smallint column, whose highest value is
    // 32767, a blob cell that is not base64, a column without a type and an answer without
    // columns.
    for (const char* text : {"{\"columns\":[{\"name\":\"A\",\"dataType\":\"ftInteger\"}],\"rows\":[[1,2]]}",
                             "{\"columns\":[{\"name\":\"A\",\"dataType\":\"ftSmallint\"}],\"rows\":[[70000]]}",
                             "{\"columns\":[{\"name\":\"A\",\"dataType\":\"ftBlob\"}],\"rows\":[[\"not base64!\"]]}",
                             "{\"columns\":[{\"name\":\"A\"}],\"rows\":[]}", "{\"rows\":[]}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ProviderAnswerFromJson(ParseJson(text)), rtl::EConvertError);
    }
}

TEST(WireCodecTypes, EveryFieldAndParameterTypeHasAWireNameBothWays) {
    // Walks the enumeration by number from its first to its last member, so a type inserted
    // between them without a wire name fails here. A type added after ftSingle is covered only
    // once the end of the loop is moved.
    for (int t = data::ftUnknown; t <= data::ftSingle; ++t) {
        auto type = static_cast<data::TFieldType>(t);
        EXPECT_EQ(FieldTypeFromWire(FieldTypeToWire(type)), type) << t;
        // The reader accepts the numeric code as well as the name.
        EXPECT_EQ(FieldTypeFromWire(Json(t)), type) << t;
    }
    EXPECT_EQ(FieldTypeToWire(data::ftSmallint), "ftSmallint");
    EXPECT_EQ(FieldTypeToWire(data::ftSingle), "ftSingle");
    for (int t = data::ptUnknown; t <= data::ptResult; ++t) {
        auto type = static_cast<data::TParamType>(t);
        EXPECT_EQ(ParamTypeFromWire(ParamTypeToWire(type)), type) << t;
    }
    // An unknown code raises an error in both directions instead of passing as ftUnknown.
    EXPECT_THROW(FieldTypeFromWire(Json(1000)), rtl::EConvertError);
    EXPECT_THROW(FieldTypeToWire(static_cast<data::TFieldType>(1000)), rtl::EConvertError);
}

namespace {

// Throws exactly E, so that the tests can compare dynamic types. The help context is set to 42
// because 0 is not written to the wire, and its loss could not be noticed.
template <typename E>
void ThrowIt(const std::string& m) {
    E e(m);
    e.HelpContext = 42;
    throw e;
}

// Ties the name expected on the wire to a function that throws the class and to the type that must
// come back. The type is held by reference because type_info cannot be copied; the objects that
// typeid yields last until the program ends.
struct ErrorCase {
    const char* ClassName;
    void (*Raise)(const std::string&);
    const std::type_info& Type;
};

}  // namespace

TEST(WireCodecError, EveryRuntimeClassTravelsAndIsRaisedAgainWithItsText) {
    // A new runtime class needs an entry here as well as in the codec; otherwise nothing in this
    // test would notice it being raised as a plain Exception.
    const ErrorCase cases[] = {
        {"Exception", ThrowIt<rtl::Exception>, typeid(rtl::Exception)},
        {"EConvertError", ThrowIt<rtl::EConvertError>, typeid(rtl::EConvertError)},
        {"EDatabaseError", ThrowIt<rtl::EDatabaseError>, typeid(rtl::EDatabaseError)},
        {"EOutOfMemory", ThrowIt<rtl::EOutOfMemory>, typeid(rtl::EOutOfMemory)},
        {"EOutOfResources", ThrowIt<rtl::EOutOfResources>, typeid(rtl::EOutOfResources)},
        {"EVariantError", ThrowIt<rtl::EVariantError>, typeid(rtl::EVariantError)},
        {"EVariantTypeCastError", ThrowIt<rtl::EVariantTypeCastError>, typeid(rtl::EVariantTypeCastError)},
        {"EVariantOverflowError", ThrowIt<rtl::EVariantOverflowError>, typeid(rtl::EVariantOverflowError)},
        {"EVariantBadIndexError", ThrowIt<rtl::EVariantBadIndexError>, typeid(rtl::EVariantBadIndexError)},
        {"EListError", ThrowIt<rtl::EListError>, typeid(rtl::EListError)},
        {"EStringListError", ThrowIt<rtl::EStringListError>, typeid(rtl::EStringListError)},
        {"EIniFileException", ThrowIt<rtl::EIniFileException>, typeid(rtl::EIniFileException)},
        {"ERegistryException", ThrowIt<rtl::ERegistryException>, typeid(rtl::ERegistryException)},
        {"EOSError", ThrowIt<rtl::EOSError>, typeid(rtl::EOSError)},
        {"EIntOverflow", ThrowIt<rtl::EIntOverflow>, typeid(rtl::EIntOverflow)},
        {"EAbort", ThrowIt<rtl::EAbort>, typeid(rtl::EAbort)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ClassName);
        Json wire;
        try {
            c.Raise("Error al iniciar sesión: clave");
        } catch (const std::exception& e) {
            // The exception is caught by reference to std::exception, which keeps its dynamic
            // type, so the codec can still find the class name. The answer then passes through
            // text, as it would between two processes.
            wire = ParseJson(DumpJson(ErrorAnswerToJson(ErrorAnswerFromException(e))));
        }
        // Also guards against a Raise that did not throw, which would leave wire a null value with
        // no "error" to look into.
        ASSERT_TRUE(IsErrorAnswer(wire));
        EXPECT_EQ(wire["error"]["class"], c.ClassName);
        try {
            RaiseErrorAnswer(ErrorAnswerFromJson(wire));
        } catch (const rtl::Exception& e) {
            // The handler would also accept a base class, so catching is not proof enough.
            // Comparing typeid demands the exact class that was thrown on the other side.
            EXPECT_EQ(typeid(e), c.Type);
            EXPECT_EQ(e.Message(), "Error al iniciar sesión: clave");
            EXPECT_EQ(e.HelpContext, 42);
        }
    }
}

TEST(WireCodecError, ForeignExceptionsAndUnknownClassesBecomePlainExceptions) {
    // A standard exception has no runtime class of its own and travels as Exception. Only
    // bad_alloc has a counterpart here, EOutOfMemory.
    EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), "Exception");
    EXPECT_EQ(ExceptionClassName(std::bad_alloc()), "EOutOfMemory");
    try {
        // A class name that the client does not know must not cost the user the message: it is
        // raised as the base class with the server's text.
        RaiseErrorAnswer(ErrorAnswer{"ESomethingElse", "texto del servidor", 0});
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(typeid(e), typeid(rtl::Exception));
        EXPECT_EQ(e.Message(), "texto del servidor");
    }
    // A message with bytes that are no UTF-8 (a database quoting a blob) still travels.
    Json wire = ErrorAnswerToJson(ErrorAnswer{"EDatabaseError", std::string("near \"\xff\": syntax"), 0});
    // EF BF BD is U+FFFD, the replacement character, standing for the single byte FF. Unlike
    // command text, a message may be altered, since losing the whole error would be worse.
    EXPECT_EQ(wire["error"]["message"], "near \"\xEF\xBF\xBD\": syntax");
    EXPECT_FALSE(wire["error"].contains("helpContext"));
    // It takes an object under "error" to make an error answer. A text under that key, or a body
    // that is no object, is not one, and the question must be answered without throwing.
    EXPECT_FALSE(IsErrorAnswer(ParseJson("{\"error\":\"text\"}")));
    EXPECT_FALSE(IsErrorAnswer(ParseJson("[1]")));
}

TEST(WireCodecText, Utf8ValidityFollowsTheStandard) {
    struct Case {
        std::string Text;
        bool Valid;
    };
    // Traced by hand: C0 AF would be "/" in two bytes where one is enough, ED A0 80 would be
    // U+D800, F4 90 80 80 would be U+110000, and E2 82 is the euro sign without its third byte.
    // The empty text and a lone NUL are valid.
    const Case cases[] = {
        {"", true},          {"plain", true},           {"ñ", true},           {"€", true},
        {"\xF0\x9F\x98\x80", true},                     {std::string("\0", 1), true},
        {"\xC0\xAF", false} /* overlong */,             {"\xE0\x80\xAF", false} /* overlong */,
        {"\xED\xA0\x80", false} /* surrogate */,        {"\xF4\x90\x80\x80", false} /* past U+10FFFF */,
        {"\xE2\x82", false} /* cut short */,            {"\x80", false} /* lone continuation */,
        {"a\xFF", false},
    };
    // The failing text is shown in base64, since its raw bytes may not be printable.
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.Text), c.Valid) << Base64Encode(c.Text);
}

TEST(WireCodecText, Base64EncodesKnownVectorsAndRoundTripsEveryByte) {
    struct Case {
        const char* Plain;
        const char* Encoded;
    };
    // The lengths run through the remainders modulo three: one byte over gives two characters and
    // "==", two over give three characters and "=", and a multiple of three needs no padding.
    const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(c.Plain), c.Encoded);
        EXPECT_EQ(Base64Decode(c.Encoded), c.Plain);
    }
    std::string all;
    // 256 bytes are 85 groups of three and one byte over, so this also ends in padding.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
    // In order: a length that is no multiple of four, a single character whose six bits cannot
    // fill a byte, a character outside the alphabet, padding at the front, and padding followed by
    // more data.
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "=Zg=", "Zg==Zg=="}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Base64Decode(bad), rtl::EConvertError);
    }
}

namespace {

// The outcome of one decoding: the message written out again, or the error.
template <typename F>
std::string Outcome(F decode) {
    try {
        // Only EConvertError is turned into text. Another exception leaves the function and fails
        // the test, even if both readers were to throw it.
        return decode();
    } catch (const rtl::EConvertError& e) {
        // Each reader words a fault of the JSON text itself in its own way.
        if (e.Message().rfind("malformed JSON", 0) == 0) return "error: malformed JSON";
        return "error: " + e.Message();
    }
}

}  // namespace

// The transports read texts through WireDocument; code that holds JSON values
// reads them through the ...FromJson functions. Both read the same.
TEST(WireCodecText, TextAndJsonDecodersAgree) {
    // 100 levels lie between the two limits: more than the 64 arrays a variant may nest, but
    // within the 160 levels a text may have. Both readers therefore get past the syntax and must
    // refuse the value in the same words.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    struct Case {
        const char* Kind;
        std::string Text;
    };
    // Faulty texts are as useful as valid ones here, because the error messages are compared too.
    // Among the numbers, 2.5e-324 is just over half the smallest denormal and rounds up to it,
    // while 1e-400 becomes zero. 9007199254740993 is 2^53 + 1, which a double cannot hold, and
    // 9.9e308 is past the largest double and must be refused.
    const Case cases[] = {
        {"call", R"({"method":"AsignaEmpresa","args":[5,{"type":"smallint","value":7,"byref":true},"x",null,2.5]})"},
        {"call", R"({ "args" : [ {"value":"2024-03-31 10:20:30.125","type":"date"}, [1,[2,[3]]] ], "method" : "M" })"},
        {"call", R"({"method":"M","args":[{"type":"array","low":1,"elementType":"smallint","items":[1,2]}]})"},
        {"call", R"({"method":"M","args":[{"type":"smallint","value":40000}]})"},
        {"call", R"({"method":"M","args":[{"type":"ustring","base64":"/w=="},{"type":"currency","value":"-12.3456"}]})"},
        {"call", R"({"method":"","args":[]})"},
        {"call", R"({"args":[18446744073709551615, -9223372036854775808, 1e300, 0.1]})"},
        {"call", "{\"method\":\"M\",\"args\":[" + deep + "]}"},
        // Zeros with exponents, underflow, integers past 64 bits, the hard cases of rounding.
        {"call", R"({"method":"M","args":[0E40,-0e+99,0.000e-5,1e-400,123456789012345678901234567890,4.9e-324,2.2250738585072011e-308,0.30000000000000004,9007199254740993.0]})"},
        // Numbers at the edges of a double (RapidJSON's own reading gave
        // -2.1e-196 for the first one).
        {"call", R"({"method":"M","args":[0E-27, 1e-400, -1e-400, 2.5e-324, 0.0000000000001e320, 1.7976931348623157e308]})"},
        {"call", R"({"method":"M","args":[9.9e308]})"},
        {"call", R"({"method":"M","args":[-1E400]})"},
        {"answer", R"({"result":true,"byRef":{"0":"a","2":{"type":"olestr","value":"b"}},"session":"t"})"},
        {"answer", R"({"result":1,"byRef":{"x":1}})"},
        {"provider", R"({"provider":"DtsGnEmpre","commandText":"select :a","params":[{"name":"a","dataType":"ftSmallint","paramType":"ptInput","value":{"type":"smallint","value":1}}]})"},
        {"provider", R"({"provider":"P","params":[{"name":"a","dataType":"ftNothing"}]})"},
        {"provider", R"({"provider":"P","params":[{"dataType":"ftString"}]})"},
        {"rows", R"({"columns":[{"name":"A","dataType":"ftSmallint","size":0,"fixedChar":false},{"name":"B","dataType":"ftString","size":12},{"name":"C","dataType":"ftDateTime"},{"name":"D","dataType":"ftFloat"},{"name":"E","dataType":"ftBlob"}],"rows":[[1,"x",45292.5,"NaN","AAE="],[null,{"type":"integer","value":70000},null,1e-7,null]]})"},
        {"rows", R"({"columns":[{"name":"A","dataType":"ftSmallint"}],"rows":[[70000]]})"},
        {"rows", R"({"columns":[{"name":"A","dataType":"ftInteger"}],"rows":[[1,2]]})"},
        {"rows", R"({"columns":[{"name":"A","dataType":"ftInteger"}],"rows":[[18446744073709551615]]})"},
        {"error", R"({"error":{"class":"EDatabaseError","message":"no","helpContext":3}})"},
        {"error", R"([1])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.substr(0, 120));
        const std::string kind = c.Kind;
        auto fromText = [&]() -> std::string {
            // Built inside the lambda, so that errors in the JSON text itself also reach Outcome
            // instead of escaping from the loop.
            WireDocument d(c.Text);
            if (kind == "call") return EncodeCallRequest(d.AsCallRequest());
            if (kind == "answer") return EncodeCallAnswer(d.AsCallAnswer());
            if (kind == "provider") return EncodeProviderRequest(d.AsProviderRequest());
            if (kind == "rows") return EncodeProviderAnswer(d.AsProviderAnswer());
            return EncodeErrorAnswer(d.AsErrorAnswer());
        };
        // Encodes with the same function as the other path, so a difference between the two texts
        // can only come from the reading.
        auto fromJson = [&]() -> std::string {
            const Json j = ParseJson(c.Text);
            if (kind == "call") return EncodeCallRequest(CallRequestFromJson(j));
            if (kind == "answer") return EncodeCallAnswer(CallAnswerFromJson(j));
            if (kind == "provider") return EncodeProviderRequest(ProviderRequestFromJson(j));
            if (kind == "rows") return EncodeProviderAnswer(ProviderAnswerFromJson(j));
            return EncodeErrorAnswer(ErrorAnswerFromJson(j));
        };
        EXPECT_EQ(Outcome(fromText), Outcome(fromJson));
    }
}

TEST(WireCodecText, ControlCharactersAreEscapedWhereverTheyStand) {
    // At every offset, so that some land where a scan takes 16 bytes at a time.
    for (size_t k = 0; k < 48; ++k) {
        SCOPED_TRACE(k);
        for (char c : {'\x01', '\x19', '\x1a', '\x1c', '\x1f'}) {
            // The 40 letters behind the control character leave enough text for a block scan to
            // reach it, instead of a byte-by-byte loop over the last few characters.
            const std::string text = std::string(k, 'a') + c + std::string(40, 'b');
            // Unescaped in a text it is malformed JSON...
            EXPECT_THROW(DecodeCallRequest("{\"method\":\"" + text + "\"}"), rtl::EConvertError);
            // ...so the writer escapes it, and what it writes reads back.
            const std::string written = EncodeCallRequest(CallRequest{text, {}});
            // Counts raw control bytes over the whole message, so one slipping out anywhere in the
            // text is noticed, not just at the place under test.
            EXPECT_EQ(std::count_if(written.begin(), written.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }), 0)
                << written;
            EXPECT_EQ(DecodeCallRequest(written).Method, text);
        }
    }
}

TEST(WireCodecText, AZeroWithAnExponentIsZero) {
    for (const char* text : {"0E40", "-0e+99", "0.0e5", "[0e300]"}) {
        SCOPED_TRACE(text);
        Variant v = WireDocument(text).AsVariant();
        // The case in brackets is unwrapped here. The item is copied into a new Variant before the
        // assignment, since it lives in the array that v is about to give up.
        if (v.IsArray()) v = Variant(v.ArrayData()->Items.at(0));
        // The comparison treats -0.0 as equal to 0.0, so the sign of "-0e+99" is not examined
        // here.
        EXPECT_EQ(v.AsDouble(), 0.0);
    }
}

// The text written is the documented layout, keys in the order of their names
// as it has always been written, so that every existing reader keeps working.
TEST(WireCodecText, TheWrittenTextIsTheDocumentedLayout) {
    data::ProviderRequest request{"DtsPAcumuspP",
                                  "select :p",
                                  {{"p", data::ftSmallint, data::ptInput, Variant(int16_t(1))},
                                   {"q", data::ftFloat, data::ptInput, Variant(1001.0)},
                                   {"r", data::ftString, data::ptInput, Variant("1001-1")}}};
    // The keys stand in name order at both levels: commandText, params, provider, and inside a
    // parameter dataType, name, paramType, value. The double 1001.0 keeps its ".0", and "1001-1"
    // stays a text although it begins like a number.
    EXPECT_EQ(EncodeProviderRequest(request),
              R"({"commandText":"select :p","params":[{"dataType":"ftSmallint","name":"p","paramType":"ptInput",)"
              R"("value":{"type":"smallint","value":1}},{"dataType":"ftFloat","name":"q","paramType":"ptInput",)"
              R"("value":1001.0},{"dataType":"ftString","name":"r","paramType":"ptInput","value":"1001-1"}],)"
              R"("provider":"DtsPAcumuspP"})");
    data::ProviderAnswer answer;
    answer.Columns = {{"SERPER", data::ftFloat, 0, false}, {"N", data::ftString, 3, true}};
    // The integer 4 stands in a text column, so it is the one cell that needs a tag. The quote and
    // the line break show the short escapes.
    answer.Rows = {{Variant(12.5), Variant("a\"\n")}, {Variant::Null(), Variant(int32_t(4))}};
    EXPECT_EQ(EncodeProviderAnswer(answer),
              R"({"columns":[{"dataType":"ftFloat","fixedChar":false,"name":"SERPER","size":0},)"
              R"({"dataType":"ftString","fixedChar":true,"name":"N","size":3}],)"
              R"("rows":[[12.5,"a\"\n"],[null,{"type":"integer","value":4}]]})");
    CallAnswer call;
    call.Result = Variant(true);
    // Given out of order on purpose. The keys are texts and sort as such, so "10" comes before
    // "2". The mark on the smallint is not written, since being listed under byRef already says
    // it.
    call.ByRefArgs = {{10, Variant("x")}, {2, ByRef(Variant(int16_t(3)))}};
    call.Session = "tok";
    EXPECT_EQ(EncodeCallAnswer(call),
              R"({"byRef":{"10":"x","2":{"type":"smallint","value":3}},"result":true,"session":"tok"})");
    // The by-reference array would be a bare list without its mark. With the mark it takes the
    // full tagged form, lower bound and element type included.
    EXPECT_EQ(EncodeCallRequest({"M", {ByRef(rtl::VarArrayOf({Variant("a")})), Variant(std::string("\xff", 1))}}),
              R"({"args":[{"byref":true,"elementType":"variant","items":["a"],"low":0,"type":"array"},)"
              R"({"base64":"/w==","type":"ustring"}],"method":"M"})");
    EXPECT_EQ(EncodeErrorAnswer({"EDatabaseError", "mal", 7}),
              R"({"error":{"class":"EDatabaseError","helpContext":7,"message":"mal"}})");
}

// A text that nests too deep or holds too many values stops being read where
// it passes the limit; the deepest variants the codec accepts still fit.
TEST(WireCodecText, TextsPastTheLimitsAreRefusedAsTheyAreRead) {
    // Returns the error message, or an empty text when the document was accepted. Building the
    // WireDocument is enough, because the whole text is parsed and the limits are applied in its
    // constructor.
    auto refusal = [](const std::string& text, const DecodeLimits& limits) -> std::string {
        try {
            WireDocument d(text, limits);
        } catch (const rtl::EConvertError& e) {
            return e.Message();
        }
        return "";
    };
    const DecodeLimits defaults;
    // Checks both sides of the boundary: 161 levels are refused and the next check accepts 160.
    EXPECT_NE(refusal(std::string(161, '[') + std::string(161, ']'), defaults).find("nests more than 160 deep"),
              std::string::npos);
    EXPECT_EQ(refusal(std::string(160, '[') + std::string(160, ']'), defaults), "");
    // Eight million opening brackets: refused at the limit, not read to the end.
    EXPECT_NE(refusal(std::string(8000000, '['), defaults).find("nests more than"), std::string::npos);
    std::string flat = "[";
    // 1000 empty arrays inside an outer one make 1001 values, as the container counts too. A limit
    // of 1001 therefore lets the text pass, and a limit of 1000 refuses it.
    for (int i = 0; i < 1000; ++i) flat += i ? ",[]" : "[]";
    flat += "]";
    EXPECT_EQ(refusal(flat, DecodeLimits{160, 1001}), "");
    EXPECT_NE(refusal(flat, DecodeLimits{160, 1000}).find("holds more than 1000 values"), std::string::npos);
    // Ordinary syntax faults must keep their own message and not be reported as a passed limit.
    EXPECT_NE(refusal("{\"a\":", defaults).find("malformed JSON"), std::string::npos);
    EXPECT_NE(refusal("\"\xff\"", defaults).find("malformed JSON"), std::string::npos);

    // 64 tagged arrays inside a call request: 2 levels each, plus the request's own.
    std::string nested = "1";
    // Wraps from the inside out. The depth comes to 64 * 2 for the tagged arrays plus 2 for the
    // request's object and its argument list, 130 in all, which fits in 160. Lowering the text
    // limit below that would refuse variants that the codec itself allows.
    for (int i = 0; i < 64; ++i) nested = "{\"type\":\"array\",\"items\":[" + nested + "]}";
    CallRequest r = DecodeCallRequest("{\"method\":\"M\",\"args\":[" + nested + "]}");
    ASSERT_EQ(r.Args.size(), 1u);
    Variant v = r.Args[0];
    // Steps down through the 64 arrays; the value left at the end must be the integer 1, which
    // shows that no level was dropped or added.
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(v.IsArray()) << i;
        Variant inner = v[0];
        v = inner;
    }
    EXPECT_TRUE(SameVariant(v, Variant(int32_t(1))));
}
