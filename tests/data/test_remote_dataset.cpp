// The remote client dataset: command text and parameters, the request that
// opening sends, the dataset filled from the answer.
#include <gtest/gtest.h>

#include "platform/data/SClientDataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "tests/support/FakeProviderClient.h"

using namespace data;
using rtl::Variant;
using support::FakeProviderClient;
using support::MakeAnswer;

namespace {

class RemoteSet : public ::testing::Test {
protected:
    // Declared before the dataset, which holds a pointer to it. Members are destroyed in reverse
    // order, so the server is still there while the dataset is being destroyed.
    FakeProviderClient server;
    SClientDataSet qry{"QryGnEmpre"};
    void SetUp() override {
        qry.ProviderName = "DtsGnEmpre";
        qry.RemoteServer = &server;
    }
};

TEST_F(RemoteSet, SettingsOfTheSuite) {
    EXPECT_EQ(qry.Company, 0);
    EXPECT_FALSE(qry.SAuditFields());
    EXPECT_FALSE(qry.Active());
}

TEST_F(RemoteSet, ANewCommandTextBringsItsParameters) {
    qry.SetCommandText("select * from nm_tnomi where cod_empr = :PCODEMPR and cod_tnom = :PCODTNOM");
    ASSERT_EQ(qry.Params().Count(), 2);
    EXPECT_EQ(qry.Params()[0].Name, "PCODEMPR");
    EXPECT_EQ(qry.Params()[1].Name, "PCODTNOM");
    // The value makes the next check possible: had the same text been parsed again, the value
    // would be lost, since a new text keeps the types and clears the values.
    qry.Params()[0].DataType = ftSmallint;
    qry.Params()[0].SetAsSmallInt(1);
    // Setting the same text again changes nothing.
    qry.SetCommandText(qry.CommandText());
    EXPECT_EQ(qry.Params()[0].AsSmallInt(), 1);
    // A text without the second parameter drops it.
    qry.SetCommandText("select * from nm_tnomi where cod_empr = :PCODEMPR");
    ASSERT_EQ(qry.Params().Count(), 1);
    EXPECT_EQ(qry.Params()[0].DataType, ftSmallint);
    EXPECT_TRUE(qry.Params()[0].IsNull());
    EXPECT_EQ(qry.Params().FindParam("PCODTNOM"), nullptr);
    // The name is changed after the parameters were made, and the message below must still show
    // the new one.
    qry.Name = "QryTnomi";
    try {
        qry.ParamByName("PCODTNOM");
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "QryTnomi: Parameter 'PCODTNOM' not found");
    }
    qry.SetCommandText("");
    EXPECT_EQ(qry.Params().Count(), 0);
}

TEST_F(RemoteSet, SqlLinesSetTheCommandText) {
    // Each change of the lines rebuilds the command text and its parameters. Lines are joined with
    // a line feed, and the last one ends with it too.
    qry.SQL().Add("SELECT COD_UPCE");
    qry.SQL().Add("FROM NM_PARSS");
    qry.SQL().Add("WHERE COD_EMPR = :PCODEMPR");
    EXPECT_EQ(qry.CommandText(), "SELECT COD_UPCE\nFROM NM_PARSS\nWHERE COD_EMPR = :PCODEMPR\n");
    EXPECT_EQ(qry.Params().Count(), 1);
    qry.SQL().Clear();
    EXPECT_EQ(qry.CommandText(), "");
    // The link goes one way, from the lines to the text. A text set directly leaves the lines
    // alone, and they are still empty from the Clear above.
    qry.SetCommandText("select a.cod_ccos from nm_autol a ");
    EXPECT_EQ(qry.SQL().Count(), 0) << "the command text does not write the lines";
    // Both kinds of line ending separate lines, and the carriage return does not stay in the line.
    // The three lines have indexes 0 to 2.
    qry.SQL().SetText("uno\r\ndos\nres");
    EXPECT_EQ(qry.SQL().Count(), 3);
    EXPECT_EQ(qry.SQL()[2], "res");
    EXPECT_THROW(qry.SQL()[3], rtl::EListError);
}

TEST_F(RemoteSet, OpeningSendsTheTypedParametersAndFillsFromTheAnswer) {
    qry.SetCommandText("SELECT COD_EMPR, NOM_EMPR, NIT_EMPR, BMP_REPO FROM GN_EMPRE WHERE (COD_EMPR = :PSM_COD_EMPR)");
    // The setter also gives the parameter its type, which the request must carry along with the
    // value.
    qry.ParamByName("PSM_COD_EMPR").SetAsSmallInt(3);
    server.Answer("DtsGnEmpre", MakeAnswer({{"COD_EMPR", ftSmallint},
                                            {"NOM_EMPR", ftString, 80, true},
                                            {"NIT_EMPR", ftFloat},
                                            {"BMP_REPO", ftBlob}},
                                           {{Variant(int16_t{3}), Variant("EMPRESA TRES"), Variant(900123456.0),
                                             Variant::Null()}}));
    int afterOpen = 0;
    // The event runs once, when the set is already active, so a handler can read its rows.
    qry.AfterOpen = [&](TDataSet& d) {
        ++afterOpen;
        EXPECT_TRUE(d.Active());
    };
    qry.Open();
    // An assertion that stops the test, because reading the first element of an empty list would
    // be undefined.
    ASSERT_EQ(server.Requests.size(), 1u);
    const ProviderRequest& r = server.Requests[0];
    EXPECT_EQ(r.ProviderName, "DtsGnEmpre");
    EXPECT_EQ(r.CommandText, qry.CommandText());
    ASSERT_EQ(r.Params.size(), 1u);
    EXPECT_EQ(r.Params[0].Name, "PSM_COD_EMPR");
    EXPECT_EQ(r.Params[0].DataType, ftSmallint);
    EXPECT_EQ(r.Params[0].ParamType, ptInput);
    EXPECT_EQ(r.Params[0].Value.Type(), rtl::varSmallint);
    EXPECT_EQ(afterOpen, 1);

    ASSERT_EQ(qry.FieldCount(), 4);
    EXPECT_EQ(qry.FieldByName("COD_EMPR").DataType(), ftSmallint);
    // The column was described as ftString with a fourth value of true, and it arrives as a
    // fixed-length text field.
    EXPECT_EQ(qry.FieldByName("NOM_EMPR").DataType(), ftFixedChar);
    EXPECT_EQ(qry.FieldByName("NOM_EMPR").Size, 80);
    EXPECT_EQ(qry.FieldByName("NOM_EMPR").AsString(), "EMPRESA TRES");
    EXPECT_EQ(qry.FieldByName("NIT_EMPR").AsFloat(), 900123456.0);
    EXPECT_TRUE(qry.FieldByName("BMP_REPO").IsNull());
    EXPECT_EQ(qry.RecordCount(), 1);

    // Fields made from an answer go with Close.
    qry.Close();
    EXPECT_EQ(qry.FieldCount(), 0);
}

TEST_F(RemoteSet, DeclaredFieldsTakeTheirColumnsByName) {
    // With fields declared before opening, the answer fills these and creates no others. Columns
    // are matched by name without regard to case, so their order is free, and the value is
    // converted to the declared type: the integer 77 becomes 77.0.
    qry.AddField("cod_empr", ftSmallint);
    qry.AddField("cod_empl", ftFloat);
    // A calculated field needs no column in the answer, yet it counts among the three fields.
    qry.AddCalcField("DtfNmbEmpresa", ftString, 10);
    // The server sends an integer column for a field declared as float, in
    // another order and with a column nobody declared.
    server.Answer("DtsGnEmpre", MakeAnswer({{"COD_EMPL", ftInteger}, {"EXTRA", ftString}, {"COD_EMPR", ftSmallint}},
                                           {{Variant(int32_t{77}), Variant("x"), Variant(int16_t{1})}}));
    qry.Open();
    ASSERT_EQ(qry.FieldCount(), 3);
    EXPECT_EQ(qry.FieldByName("cod_empl").Value().Type(), rtl::varDouble);
    EXPECT_EQ(qry.FieldByName("cod_empl").AsFloat(), 77.0);
    EXPECT_EQ(qry.FindField("EXTRA"), nullptr);
    qry.Close();
    EXPECT_EQ(qry.FieldCount(), 3) << "declared fields stay";

    // The earlier answer is removed first, so that the next opening gets the one without COD_EMPL.
    // A declared data field without a column is an error, unlike an extra column, which is
    // ignored.
    server.Rules.clear();
    server.Answer("DtsGnEmpre", MakeAnswer({{"COD_EMPR", ftSmallint}}, {}));
    try {
        qry.Open();
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "QryGnEmpre: Field 'cod_empl' not found");
    }
    EXPECT_FALSE(qry.Active());
}

TEST_F(RemoteSet, AFailingOpenLeavesTheDataSetClosed) {
    struct Case {
        const char* what;
        // Runs inside the loop, after the reset, and prepares the failure of its case.
        std::function<void()> arrange;
        const char* message;
    } cases[] = {
        {"the server refuses", [&] { server.Fail("DtsGnEmpre", "Only SELECT statements are allowed"); },
         "Only SELECT statements are allowed"},
        {"a value the field cannot hold",
         [&] {
             server.Answer("DtsGnEmpre", MakeAnswer({{"N", ftSmallint}}, {{Variant(int32_t{70000})}}));
         },
         "70000 is not a valid value"},
        {"no remote server", [&] { qry.RemoteServer = nullptr; }, "QryGnEmpre: Missing remote server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case takes the server away and the others leave rules behind, so each round
        // starts with no rules and the server connected.
        server.Rules.clear();
        qry.RemoteServer = &server;
        c.arrange();
        try {
            qry.Open();
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(qry.Active());
        // The second case fails while the rows are being filled, as 70000 does not fit in a small
        // integer. The fields made from the answer must be gone as well, or a later opening would
        // take them for declared ones.
        EXPECT_EQ(qry.FieldCount(), 0);
    }
}

TEST_F(RemoteSet, AnErrorOfTheCalculatedFieldsFailsTheOpening) {
    qry.AddField("ent_pens", ftInteger);
    qry.AddCalcField("DtfNitEntidad", ftFloat);
    // Opening fetches the first row and so runs the handler. Its error comes out of Open, and the
    // set must not stay half open.
    qry.OnCalcFields = [](TDataSet&) { throw rtl::EDatabaseError("No se ha asignado el parámetro 1 de la consulta X"); };
    server.Answer("DtsGnEmpre", MakeAnswer({{"ent_pens", ftInteger}}, {{Variant(int32_t{10})}}));
    EXPECT_THROW(qry.Open(), rtl::EDatabaseError);
    EXPECT_FALSE(qry.Active());
    // An empty answer fetches no row, so nothing is calculated.
    server.Rules.clear();
    server.Answer("DtsGnEmpre", MakeAnswer({{"ent_pens", ftInteger}}, {}));
    // The handler is still the one that raises the error, so a quiet opening shows that it was not
    // called.
    qry.Open();
    EXPECT_TRUE(qry.IsEmpty());
}

TEST_F(RemoteSet, AuditFieldsAreWrittenOnPostWhenSwitchedOn) {
    // The clock is fixed so that the time stamp can be compared exactly. It is shared by the whole
    // program and has to be released at the end of the test.
    rtl::SetClock([] { return rtl::TDateTime(45000.25); });
    SClientDataSet cds("CdsAudit");
    // The audit fields are found by these names, so the set must contain them for Post to fill
    // them in.
    cds.FieldDefs().Add("act_usua", ftString, 20);
    cds.FieldDefs().Add("act_hora", ftDateTime);
    cds.FieldDefs().Add("act_esta", ftString, 1);
    cds.FieldDefs().Add("valor", ftInteger);
    cds.CreateDataSet();
    cds.Append();
    cds.FieldByName("valor").SetAsInteger(1);
    cds.Post();
    EXPECT_TRUE(cds.FieldByName("act_usua").IsNull()) << "off by default";
    cds.SetSAuditFields(true);
    cds.SetAuditUser("ADMIN");
    // The row was stored before the switch was on. Editing it now fills in the user, the time and
    // the mark "M", while a newly appended row gets "I".
    cds.Edit();
    cds.FieldByName("valor").SetAsInteger(2);
    cds.Post();
    EXPECT_EQ(cds.FieldByName("act_usua").AsString(), "ADMIN");
    EXPECT_EQ(cds.FieldByName("act_hora").AsDateTime().Val, 45000.25);
    EXPECT_EQ(cds.FieldByName("act_esta").AsString(), "M");
    cds.Append();
    // The row has no values of its own, but Post still writes the audit mark.
    cds.Post();
    EXPECT_EQ(cds.FieldByName("act_esta").AsString(), "I");
    // Removes the fixed clock, so that later tests don't get this moment as the current time.
    rtl::SetClock(nullptr);
}

}  // namespace
