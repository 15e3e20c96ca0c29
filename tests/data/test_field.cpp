// Fields: stored kinds, conversions and their errors, nulls, names.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/data/ClientDataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

using namespace data;
using rtl::Variant;

namespace {

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The format settings are shared by the whole program, and the texts expected below depend
        // on their separators and date order. They are saved here, set to the defaults, and put
        // back in TearDown, which also runs after a failed assertion.
        saved_ = rtl::FormatSettings();
        rtl::FormatSettings() = rtl::TFormatSettings::Defaults();
    }
    void TearDown() override { rtl::FormatSettings() = saved_; }

    // A one-field in-memory set, in insert state, ready for a write.
    TClientDataSet& SetWith(TFieldType type, int size = 0) {
        // Each call destroys the set of the call before, so a reference to that set or to one of
        // its fields must not be used afterwards. The tests therefore fetch the field again after
        // each call.
        set_ = std::make_unique<TClientDataSet>("CdsPrueba", std::initializer_list<TFieldDef>{{"campo", type, size}});
        // A field can be written in edit or insert state, and the new row also starts null.
        set_->Append();
        return *set_;
    }
    std::unique_ptr<TClientDataSet> set_;
    rtl::TFormatSettings saved_;
};

struct StoreCase {
    const char* what;
    TFieldType type;
    int size;
    Variant input;
    // The kind the value must have once stored, whatever kind was given.
    rtl::TVarType storedKind;
    const char* text;  // AsString afterwards
};

TEST_F(FieldTest, ValuesAreStoredInTheKindOfTheFieldType) {
    // The type of the field decides, not that of the input: 2.6 is stored as the integer 3, and
    // the text " 42 " loses its spaces and becomes a small integer. "ÁÉÍÓÚ" takes two bytes a
    // letter in UTF-8, so a size of 3 keeps three letters and six bytes.
    const StoreCase cases[] = {
        {"small integer from a 32-bit integer", ftSmallint, 0, Variant(int32_t{120}), rtl::varSmallint, "120"},
        {"small integer from a numeric text", ftSmallint, 0, Variant(" 42 "), rtl::varSmallint, "42"},
        {"integer from a float, rounded", ftInteger, 0, Variant(2.6), rtl::varInteger, "3"},
        {"word", ftWord, 0, Variant(int32_t{65535}), rtl::varWord, "65535"},
        {"Int64", ftLargeint, 0, Variant(int64_t{5000000000}), rtl::varInt64, "5000000000"},
        {"float from an integer", ftFloat, 0, Variant(int32_t{7}), rtl::varDouble, "7"},
        {"float from a text", ftFloat, 0, Variant("1234.5"), rtl::varDouble, "1234.5"},
        {"currency field holds a double", ftCurrency, 0, Variant(10.25), rtl::varDouble, "10.25"},
        {"BCD holds a currency", ftBCD, 0, Variant(3.5), rtl::varCurrency, "3.5"},
        {"Boolean from a text", ftBoolean, 0, Variant("True"), rtl::varBoolean, "True"},
        {"text from a number", ftString, 10, Variant(int32_t{55}), rtl::varUString, "55"},
        {"text cut to its size", ftString, 3, Variant("ABCDE"), rtl::varUString, "ABC"},
        {"size counts characters, not bytes", ftFixedChar, 3, Variant("ÁÉÍÓÚ"), rtl::varUString, "ÁÉÍ"},
        {"wide text", ftWideString, 0, Variant("PENSIÓN"), rtl::varUString, "PENSIÓN"},
        {"blob keeps its bytes", ftBlob, 0, Variant(std::string("a\0b", 3)), rtl::varString, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TClientDataSet& ds = SetWith(c.type, c.size);
        TField& f = ds.FieldByName("campo");
        f.SetValue(c.input);
        // The mask removes the flag bits, leaving the basic kind for the comparison.
        EXPECT_EQ(f.Value().Type() & rtl::varTypeMask, c.storedKind);
        // The bytes contain a zero, where a plain C string would end. The expected value is
        // therefore built with its length, and the text column of the case is not used.
        if (c.type == ftBlob) {
            EXPECT_EQ(f.AsString(), std::string("a\0b", 3));
        } else {
            EXPECT_EQ(f.AsString(), c.text);
        }
    }
}

TEST_F(FieldTest, DateFieldsKeepOnlyTheirPart) {
    // The whole part of a date-time counts days and the fraction is the time of day: 10:30 is
    // 0.4375. A date field keeps the first part and a time field the second.
    const rtl::TDateTime moment = rtl::EncodeDate(2024, 2, 29) + rtl::EncodeTime(10, 30, 0, 0);
    struct Case {
        TFieldType type;
        double expected;
        const char* text;
    } cases[] = {
        {ftDate, std::trunc(moment.Val), "29/02/2024"},
        {ftTime, moment.Val - std::trunc(moment.Val), "10:30:00"},
        {ftDateTime, moment.Val, "29/02/2024 10:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.type));
        TField& f = SetWith(c.type).FieldByName("campo");
        f.SetAsDateTime(moment);
        // Taking the whole part away can lose the last bits of the fraction, so the comparison
        // allows a tiny difference.
        EXPECT_NEAR(f.AsDateTime().Val, c.expected, 1e-9);
        EXPECT_EQ(f.AsString(), c.text);
    }
    TField& f = SetWith(ftDateTime).FieldByName("campo");
    f.SetAsString("31/12/2023");
    // A text with no time gives midnight, so the value equals the plain date.
    EXPECT_EQ(f.AsDateTime().Val, rtl::EncodeDate(2023, 12, 31).Val);
}

TEST_F(FieldTest, NullReadsAsZeroOrEmptyText) {
    TClientDataSet ds("CdsNulos", {{"t", ftString, 10}, {"i", ftInteger}, {"f", ftFloat}, {"d", ftDateTime},
                                   {"b", ftBoolean}});
    ds.Append();
    // The same zero and empty readings hold for each type in the set, even where a value would
    // need conversion, such as a text read as a number.
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField& f = ds.Fields()[i];
        SCOPED_TRACE(f.FieldName);
        EXPECT_TRUE(f.IsNull());
        EXPECT_TRUE(f.Value().IsNull());
        EXPECT_EQ(f.AsString(), "");
        EXPECT_EQ(f.AsInteger(), 0);
        EXPECT_EQ(f.AsFloat(), 0.0);
        EXPECT_EQ(f.AsDateTime().Val, 0.0);
        EXPECT_FALSE(f.AsBoolean());
    }
    ds.FieldByName("i").SetAsInteger(5);
    ds.FieldByName("i").SetAsString("");  // an empty text clears a number
    EXPECT_TRUE(ds.FieldByName("i").IsNull());
}

TEST_F(FieldTest, ATextThatIsNoNumberRaisesTheConversionError) {
    struct Case {
        TFieldType type;
        const char* text;
        const char* message;
    } cases[] = {
        {ftSmallint, "abc", "'abc' is not a valid integer value"},
        {ftInteger, "12x", "'12x' is not a valid integer value"},
        {ftFloat, "uno", "'uno' is not a valid floating point value"},
        {ftDateTime, "31/02/2024", "not a valid date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TField& f = SetWith(c.type).FieldByName("campo");
        try {
            f.SetAsString(c.text);
            ADD_FAILURE() << "no error";
        } catch (const rtl::EConvertError& e) {
            // The message is searched for a part, because the date case gives just a fragment of
            // its text.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_TRUE(f.IsNull()) << "a refused value must leave the field as it was";
    }
    // Reading a text field as a number converts too, with the same error.
    TField& t = SetWith(ftString, 5).FieldByName("campo");
    t.SetAsString("abc");
    EXPECT_THROW(t.AsInteger(), rtl::EConvertError);
    t.SetAsString(" 17");
    EXPECT_EQ(t.AsInteger(), 17);
}

TEST_F(FieldTest, ANumberOutsideTheTypeIsRefused) {
    struct Case {
        TFieldType type;
        Variant value;
    } cases[] = {
        {ftSmallint, Variant(int32_t{40000})},
        {ftSmallint, Variant(-32769.0)},
        {ftWord, Variant(int32_t{-1})},
        {ftByte, Variant(int32_t{256})},
        {ftInteger, Variant(int64_t{3000000000})},
    };
    // The values lie outside the range of their type: -32769 is one below the smallest 16-bit
    // integer, 256 one above the largest byte. They must be refused, since wrapping would silently
    // store something else, such as 0 for 256.
    for (const auto& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.type) + " " + c.value.AsString());
        TField& f = SetWith(c.type).FieldByName("campo");
        EXPECT_THROW(f.SetValue(c.value), rtl::EConvertError);
    }
}

TEST_F(FieldTest, AWrongFieldNameNamesTheFieldAndTheDataSet) {
    TClientDataSet ds("CdsPensiones", {{"OBS_ERVA", ftString, 250}});
    // The addresses are compared to show that both spellings reach the same field object.
    EXPECT_EQ(&ds.FieldByName("obs_erva"), &ds.FieldByName("OBS_ERVA")) << "names ignore letter case";
    // FindField answers a missing name with a null pointer, for callers that can do without the
    // field; FieldByName raises an error that names the set and the field.
    EXPECT_EQ(ds.FindField("NO_EXISTE"), nullptr);
    try {
        ds.FieldByName("NO_EXISTE");
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "CdsPensiones: Field 'NO_EXISTE' not found");
    }
    // The set has one field, so its valid index is 0.
    EXPECT_THROW(ds.Fields()[1], rtl::EListError);
}

TEST_F(FieldTest, WritingNeedsTheEditOrInsertState) {
    TClientDataSet ds("CdsPrueba", {{"a", ftInteger}});
    ds.Append();
    ds.FieldByName("a").SetAsInteger(1);
    ds.Post();
    // Post went back to browse state, where a write is refused and the stored value stays.
    EXPECT_THROW(ds.FieldByName("a").SetAsInteger(2), rtl::EDatabaseError);
    EXPECT_EQ(ds.FieldByName("a").AsInteger(), 1);
    ds.Edit();
    ds.FieldByName("a").SetAsInteger(2);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("a").AsInteger(), 2);

    // ReadOnly still refuses the write after Edit has opened the row.
    ds.FieldByName("a").ReadOnly = true;
    ds.Edit();
    EXPECT_THROW(ds.FieldByName("a").SetAsInteger(3), rtl::EDatabaseError);
}

TEST_F(FieldTest, DisplayNameAndDisplayText) {
    TClientDataSet ds("CdsPrueba", {{"COD_CCOS", ftSmallint}, {"VAL", ftFloat}});
    TField& cod = ds.FieldByName("COD_CCOS");
    // Without a label the field name is shown, so callers need no check of their own.
    EXPECT_EQ(cod.DisplayName(), "COD_CCOS");
    cod.DisplayLabel = "Centro de Costos";
    EXPECT_EQ(cod.DisplayName(), "Centro de Costos");
    ds.Append();
    ds.FieldByName("VAL").SetAsFloat(1234567.0);
    // The format changes just what is displayed. AsString stays free of group separators, so its
    // text does not depend on the format.
    ds.FieldByName("VAL").DisplayFormat = "#,###.";
    EXPECT_EQ(ds.FieldByName("VAL").DisplayText(), "1,234,567");
    EXPECT_EQ(ds.FieldByName("VAL").AsString(), "1234567");
}

}  // namespace
