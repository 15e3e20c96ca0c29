// Opening a remote dataset with an ordered list of values.
#include <gtest/gtest.h>

#include "framework/UGnLibre.h"
#include "platform/data/SClientDataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "tests/support/FakeProviderClient.h"

using namespace data;
using rtl::Variant;
using support::FakeProviderClient;
using support::MakeAnswer;
using support::ParamOf;

namespace {

// qry keeps the address of server, and members are destroyed in reverse order of declaration.
// server must stay declared first so that it outlives the dataset.
class AbrirConsultaTest : public ::testing::Test {
protected:
    FakeProviderClient server;
    SClientDataSet qry{"QryEntidPension"};

    void SetUp() override {
        qry.ProviderName = "DtsPEntidPension";
        qry.RemoteServer = &server;
        // Setting the text creates one parameter for each marker, in order of appearance: index 0
        // is pcodempr and index 1 is pcodenti. The two lines below index that list, so they have
        // to follow this one.
        qry.SQL().SetText(
            "select nit_enti, nom_enti\nfrom nm_entid\nwhere cod_empr = :pcodempr and\n"
            "cod_enti = :pcodenti and\ncod_sucu = 0 and\ntip_enti = 'AFP'");
        // The declared type decides how a value travels. The tests pass 32-bit integers, and the
        // requests carry small integers.
        qry.Params()[0].DataType = ftSmallint;
        qry.Params()[1].DataType = ftSmallint;
        // Entity 10 has two rows, entity 20 one; any other entity none.
        const std::vector<ProviderColumn> cols = {{"nit_enti", ftFloat}, {"nom_enti", ftString, 40, true}};
        server.AnswerParam("DtsPEntidPension", "pcodenti", Variant(10),
                           MakeAnswer(cols, {{Variant(800.0), Variant("DIEZ")}, {Variant(801.0), Variant("DIEZ B")}}));
        server.AnswerParam("DtsPEntidPension", "pcodenti", Variant(20), MakeAnswer(cols, {{Variant(900.0), Variant("VEINTE")}}));
        // This answer has the same columns but no rows, so an entity such as 99 opens an empty
        // dataset instead of failing.
        server.Answer("DtsPEntidPension", MakeAnswer(cols));
    }
};

TEST_F(AbrirConsultaTest, BindsByPositionOpensAndEndsOnTheFirstRow) {
    AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{10})});
    // The count is asserted, not just expected, because the next line takes a reference to the
    // first request.
    ASSERT_EQ(server.Requests.size(), 1u);
    const ProviderRequest& r = server.Requests[0];
    EXPECT_EQ(r.ProviderName, "DtsPEntidPension");
    EXPECT_EQ(r.CommandText, qry.CommandText());
    EXPECT_EQ(ParamOf(r, "pcodempr").DataType, ftSmallint);
    EXPECT_EQ(ParamOf(r, "pcodempr").Value.Type(), rtl::varSmallint);
    EXPECT_EQ(ParamOf(r, "pcodempr").Value.AsInteger(), 1);
    EXPECT_EQ(ParamOf(r, "pcodenti").Value.AsInteger(), 10);
    EXPECT_TRUE(qry.Active());
    // Entity 10 has two rows, so reading "DIEZ" and not "DIEZ B" shows that the cursor stands on
    // the first one.
    EXPECT_EQ(qry.FieldByName("nom_enti").AsString(), "DIEZ");
}

TEST_F(AbrirConsultaTest, EqualValuesSendNothingAndGoBackToTheFirstRow) {
    AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{10})});
    // The cursor is moved away first. Otherwise the return to the first row could not be told from
    // doing nothing.
    qry.Last();
    ASSERT_EQ(qry.FieldByName("nom_enti").AsString(), "DIEZ B");
    // Equal by value across kinds: a small integer and a text of the number.
    AbrirConsulta(qry, {Variant(int16_t{1}), Variant("10")});
    EXPECT_EQ(server.Requests.size(), 1u);
    EXPECT_EQ(qry.FieldByName("nom_enti").AsString(), "DIEZ");
    EXPECT_TRUE(qry.Bof());
}

// New values are compared only with those of the latest opening, and no older answers are kept. In
// 10, 10, 20, 10 the second call is the only one saved, and the final 10 is requested again.
TEST_F(AbrirConsultaTest, EntitiesInARowCostOneRequestEach) {
    for (int ent : {10, 10, 20, 10}) AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{ent})});
    ASSERT_EQ(server.Requests.size(), 3u);
    std::vector<int> sent;
    for (const auto& r : server.Requests) sent.push_back(ParamOf(r, "pcodenti").Value.AsInteger());
    EXPECT_EQ(sent, (std::vector<int>{10, 20, 10}));
}

// Closing leaves the parameter values in place, so they still match the new list. The dataset must
// be open as well for the request to be skipped.
TEST_F(AbrirConsultaTest, AClosedDataSetIsAlwaysOpened) {
    AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{10})});
    qry.Close();
    AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{10})});
    EXPECT_EQ(server.Requests.size(), 2u);
}

// ParametrosIguales treats an empty list as different, so this call goes to the server even though
// nothing changed. It sends what the first call bound, which makes an empty list the way to
// refresh.
TEST_F(AbrirConsultaTest, AnEmptyListReopensWithTheCurrentValues) {
    AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{20})});
    AbrirConsulta(qry, {});
    ASSERT_EQ(server.Requests.size(), 2u);
    EXPECT_EQ(ParamOf(server.Requests[1], "pcodenti").Value.AsInteger(), 20);
    EXPECT_EQ(qry.FieldByName("nom_enti").AsString(), "VEINTE");
}

// The position in the message counts from 1, unlike the index into Params(). A null and an empty
// Variant are treated alike, and the check runs before a request is made, so the server sees
// nothing and the dataset stays closed.
TEST_F(AbrirConsultaTest, ANullValueWithoutAnEarlierValueNamesThePositionAndTheDataSet) {
    for (const Variant& unset : {Variant::Null(), Variant()}) {
        SCOPED_TRACE(unset.IsNull() ? "null" : "empty");
        try {
            AbrirConsulta(qry, {unset, Variant(int32_t{10})});
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), "No se ha asignado el parámetro 1 de la consulta QryEntidPension");
        }
        EXPECT_FALSE(qry.Active());
        EXPECT_TRUE(server.Requests.empty());
    }
    // The second parameter left out: position 2.
    qry.Params()[0].SetAsSmallInt(1);
    // Clearing makes sure that the second parameter holds nothing, whatever the calls above bound
    // to it. The shorter list then leaves it unset, and only the first parameter has a value.
    qry.Params()[1].Clear();
    try {
        AbrirConsulta(qry, {Variant(int32_t{1})});
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "No se ha asignado el parámetro 2 de la consulta QryEntidPension");
    }
}

// A null means "keep what is there": the second request still carries company 1 from the first
// call. It also rules out the shortcut, since ParametrosIguales never finds a null equal, so
// repeating the same list costs a third request.
TEST_F(AbrirConsultaTest, ANullValueKeepsTheEarlierValue) {
    AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{10})});
    AbrirConsulta(qry, {Variant::Null(), Variant(int32_t{20})});
    ASSERT_EQ(server.Requests.size(), 2u) << "a null value always goes to the server";
    EXPECT_EQ(ParamOf(server.Requests[1], "pcodempr").Value.AsInteger(), 1);
    EXPECT_EQ(ParamOf(server.Requests[1], "pcodenti").Value.AsInteger(), 20);
    AbrirConsulta(qry, {Variant::Null(), Variant(int32_t{20})});
    EXPECT_EQ(server.Requests.size(), 3u);
}

// An output parameter may stay without a value and is sent as null. As an input parameter it would
// raise the "No se ha asignado" error for position 2.
TEST_F(AbrirConsultaTest, OnlyInputParametersMustHaveAValue) {
    qry.Params()[1].ParamType = ptOutput;
    AbrirConsulta(qry, {Variant(int32_t{1})});
    EXPECT_TRUE(qry.Active());
    EXPECT_TRUE(ParamOf(server.Requests[0], "pcodenti").Value.IsNull());
}

TEST_F(AbrirConsultaTest, TextIntoASmallIntegerIsConverted) {
    // The leading blank in " 20" is accepted by the conversion, and the value arrives as a number,
    // not as text.
    AbrirConsulta(qry, {Variant("1"), Variant(" 20")});
    const ProviderParam& ent = ParamOf(server.Requests.at(0), "pcodenti");
    EXPECT_EQ(ent.Value.Type(), rtl::varSmallint);
    EXPECT_EQ(ent.Value.AsInteger(), 20);
}

TEST_F(AbrirConsultaTest, ATextThatIsNoNumberFailsWithTheConversionError) {
    try {
        AbrirConsulta(qry, {Variant(int32_t{1}), Variant("diez")});
        ADD_FAILURE() << "no error";
    } catch (const rtl::EConvertError& e) {
        // Only the offending text in quotes is looked for, so the rest of the message may change
        // without breaking this test.
        EXPECT_NE(std::string(e.what()).find("'diez'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(qry.Active());
    EXPECT_TRUE(server.Requests.empty());
}

TEST_F(AbrirConsultaTest, ASmallIntegerOutOfRangeIsRefusedNotWrapped) {
    // 65546 would wrap to 10 and select another entity's rows.
    EXPECT_THROW(AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{65546})}), rtl::EConvertError);
    // The failure comes while the values are being bound, so no request with a partly filled list
    // goes out.
    EXPECT_TRUE(server.Requests.empty());
}

TEST_F(AbrirConsultaTest, AnEmptyAnswerOpensAndDoesNotMove) {
    AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{99})});
    EXPECT_TRUE(qry.Active());
    EXPECT_TRUE(qry.IsEmpty());
    // Being at the beginning and at the end at the same time is how a dataset without rows reports
    // its position.
    EXPECT_TRUE(qry.Bof() && qry.Eof());
    // Reopening with the same values is the shortcut on an empty set too.
    AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{99})});
    EXPECT_EQ(server.Requests.size(), 1u);
}

TEST_F(AbrirConsultaTest, MoreValuesThanParametersFailWithTheListIndexError) {
    // The third value would need a parameter at index 2, which does not exist. A null in the same
    // place causes no error, because it is skipped without looking up a parameter.
    EXPECT_THROW(AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{10}), Variant(int32_t{3})}),
                 rtl::EListError);
    // A null value beyond the list is passed over like any null value.
    AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{10}), Variant::Null()});
    EXPECT_TRUE(qry.Active());
}

TEST_F(AbrirConsultaTest, AServerErrorPassesUnchanged) {
    // The rules from SetUp include an answer for entity 10, so they are removed to leave the
    // failure as the only rule.
    server.Rules.clear();
    server.Fail("DtsPEntidPension", "no such table: nm_entid");
    try {
        AbrirConsulta(qry, {Variant(int32_t{1}), Variant(int32_t{10})});
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "no such table: nm_entid");
    }
    EXPECT_FALSE(qry.Active());
}

// ---- binding tables ------------------------------------------------------------------

struct BindCase {
    // Names the row for whoever reads the table. It does not become the test name, since these
    // texts hold blanks, which gtest does not accept there; the names are built from the row
    // index.
    const char* what;
    TFieldType declared;
    Variant value;
    TFieldType boundType;
    rtl::TVarType boundKind;
    Variant boundValue;
};

class BindingTest : public ::testing::TestWithParam<BindCase> {};

TEST_P(BindingTest, ValueIsBoundAsTheTablesSay) {
    const BindCase& c = GetParam();
    // A new server and dataset for every row keep values and types bound by one row from reaching
    // the next.
    FakeProviderClient server;
    server.Answer("DtsP", MakeAnswer({{"x", ftInteger}}));
    SClientDataSet qry("QryPrueba");
    qry.ProviderName = "DtsP";
    qry.RemoteServer = &server;
    qry.SetCommandText("select x from t where x = :p");
    // The parameter exists only once the command text has been set, so the declared type has to be
    // assigned after it.
    qry.Params()[0].DataType = c.declared;
    AbrirConsulta(qry, {c.value});
    ASSERT_EQ(server.Requests.size(), 1u);
    const ProviderParam& p = server.Requests[0].Params.at(0);
    // Names are compared instead of enum values so that a failure prints readable types.
    EXPECT_EQ(FieldTypeName(p.DataType), FieldTypeName(c.boundType));
    // The kind is checked apart from the value, so the right number stored in the wrong kind still
    // fails.
    EXPECT_EQ(p.Value.Type(), c.boundKind);
    EXPECT_TRUE(p.Value == c.boundValue) << p.Value.AsString();
}

const rtl::TDateTime kMoment(45322.75);  // 31 January 2024 18:00

// The bound type can differ from the declared one: word and byte go out as integer, and currency
// as float. Currency counts ten-thousandths, so 25000 is 2.5. A date parameter keeps its time of
// day: 45322.75 is not cut to the whole day.
INSTANTIATE_TEST_SUITE_P(
    ByDeclaredType, BindingTest,
    ::testing::Values(
        BindCase{"text from an integer", ftString, Variant(int32_t{12}), ftString, rtl::varUString, Variant("12")},
        BindCase{"small integer from a double", ftSmallint, Variant(7.0), ftSmallint, rtl::varSmallint,
                 Variant(int16_t{7})},
        BindCase{"integer from a small integer", ftInteger, Variant(int16_t{5}), ftInteger, rtl::varInteger,
                 Variant(int32_t{5})},
        BindCase{"word binds as integer", ftWord, Variant(int32_t{6}), ftInteger, rtl::varInteger, Variant(int32_t{6})},
        BindCase{"byte binds as integer", ftByte, Variant("8"), ftInteger, rtl::varInteger, Variant(int32_t{8})},
        BindCase{"float from an integer", ftFloat, Variant(int32_t{3}), ftFloat, rtl::varDouble, Variant(3.0)},
        BindCase{"currency binds as float", ftCurrency, Variant(rtl::Currency{25000}), ftFloat, rtl::varDouble,
                 Variant(2.5)},
        BindCase{"date keeps the value as a double", ftDate, Variant(kMoment), ftDate, rtl::varDate,
                 Variant(kMoment)},
        BindCase{"date-time from a double", ftDateTime, Variant(45322.75), ftDateTime, rtl::varDate,
                 Variant(kMoment)}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// With no declared type, the value's own kind picks the binding. The same happens for declared
// Boolean, wide text and BCD: an integer 1 in a Boolean parameter is bound as an integer. 40000
// and 70000 do not fit a signed 16-bit integer, and 5000000000 does not fit 32 bits, so a binding
// that is too narrow would show up as a wrong value.
INSTANTIATE_TEST_SUITE_P(
    ByValueKind, BindingTest,
    ::testing::Values(
        BindCase{"small integer", ftUnknown, Variant(int16_t{4}), ftSmallint, rtl::varSmallint, Variant(int16_t{4})},
        BindCase{"integer", ftUnknown, Variant(int32_t{40000}), ftInteger, rtl::varInteger, Variant(int32_t{40000})},
        BindCase{"byte becomes integer", ftUnknown, Variant(uint8_t{9}), ftInteger, rtl::varInteger,
                 Variant(int32_t{9})},
        BindCase{"long word becomes integer", ftUnknown, Variant(uint32_t{70000}), ftInteger, rtl::varInteger,
                 Variant(int32_t{70000})},
        BindCase{"single becomes float", ftUnknown, Variant(1.5f), ftFloat, rtl::varDouble, Variant(1.5)},
        BindCase{"currency becomes float", ftUnknown, Variant(rtl::Currency{12500}), ftFloat, rtl::varDouble,
                 Variant(1.25)},
        BindCase{"date becomes date-time", ftUnknown, Variant(kMoment), ftDateTime, rtl::varDate, Variant(kMoment)},
        BindCase{"wide COM text", ftUnknown, Variant::OleStr("J"), ftString, rtl::varUString, Variant("J")},
        BindCase{"ANSI text", ftUnknown, Variant::AnsiStr("AFP"), ftString, rtl::varUString, Variant("AFP")},
        BindCase{"Boolean goes as it is", ftUnknown, Variant(true), ftBoolean, rtl::varBoolean, Variant(true)},
        BindCase{"Int64 goes as it is", ftUnknown, Variant(int64_t{5000000000}), ftLargeint, rtl::varInt64,
                 Variant(int64_t{5000000000})},
        BindCase{"a declared Boolean follows the value", ftBoolean, Variant(int32_t{1}), ftInteger, rtl::varInteger,
                 Variant(int32_t{1})},
        BindCase{"a declared wide text follows the value", ftWideString, Variant(int16_t{2}), ftSmallint,
                 rtl::varSmallint, Variant(int16_t{2})},
        BindCase{"a declared BCD takes the value's type", ftBCD, Variant(int64_t{3}), ftLargeint, rtl::varInt64,
                 Variant(int64_t{3})}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- ParametrosIguales -----------------------------------------------------------------

TEST(ParametrosIguales, ComparesByPositionUpToTheLastValue) {
    // No server is attached, because the comparison only reads the parameter values and never
    // opens the dataset.
    SClientDataSet qry("QryTnomi");
    qry.SetCommandText("where COD_EMPR = :PCODEMPR AND COD_TNOM = :PCODTNOM");
    qry.Params()[0].SetAsSmallInt(1);
    qry.Params()[1].SetAsSmallInt(3);
    // Only the positions present in the list are compared, so {1} equals parameters 1 and 3
    // although nothing is said about the second. An empty list and a null or empty value give
    // false, and this is what makes AbrirConsulta send a request in those cases.
    struct Case {
        const char* what;
        std::vector<Variant> values;
        bool equal;
    } cases[] = {
        {"empty list", {}, false},
        {"both equal", {Variant(int32_t{1}), Variant(int32_t{3})}, true},
        {"equal by value across kinds", {Variant(1.0), Variant("3")}, true},
        {"the first alone", {Variant(int32_t{1})}, true},
        {"second differs", {Variant(int32_t{1}), Variant(int32_t{4})}, false},
        {"a null value", {Variant(int32_t{1}), Variant::Null()}, false},
        {"an empty value", {Variant(), Variant(int32_t{3})}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParametrosIguales(qry, c.values), c.equal);
    }
    // The first two values match, so the comparison goes on to the third, which has no parameter
    // at index 2. The error is the one AbrirConsulta raises for too many values.
    EXPECT_THROW(ParametrosIguales(qry, {Variant(int32_t{1}), Variant(int32_t{3}), Variant(int32_t{0})}),
                 rtl::EListError);
    // A parameter that holds nothing equals no value, not even 0.
    qry.Params()[0].Clear();
    EXPECT_FALSE(ParametrosIguales(qry, {Variant(int32_t{0})}));
}

}  // namespace
