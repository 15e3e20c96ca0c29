/*
 * Checks the selection dialog from both sides: as a window whose conditions and order are turned
 * into a request, and as the step the selection button runs before it rewrites a dataset's command
 * text. The first test drives the dialog directly, without showing it. The second clicks the
 * button, scripts the dialog's two openings, and follows the new text to a fake provider that
 * stands in for the server.
 */
#include <gtest/gtest.h>

#include "platform/data/ClientDataSet.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/suite/QbeDialog.h"
#include "platform/suite/VZDBQbe.h"
#include "tests/support/FakeProviderClient.h"
#include "tests/support/ui/ScriptedDialogs.h"

using namespace suite;
using testsupport::ScriptedDialogs;

namespace {

std::vector<QbeField> Fields() {
    return {{"COD_CCOS", "Centro de Costos", data::ftSmallint}, {"NRO_CONT", "Contrato", data::ftString},
            {"FEC_PROC", "Fecha", data::ftDateTime}};
}

// The builder takes the same field list as the dialog, so any field the user can pick is also
// known when the SQL is written.
QbeSqlBuilder Checker() {
    QbeSqlBuilder b;
    b.BaseSql = "select a.cod_ccos, a.nro_cont, a.fec_proc from nm_autol a";
    b.Fields = Fields();
    return b;
}

TEST(QbeDialogTest, TheRequestReflectsWhatTheUserSet) {
    testsupport::EnsureQtApp();
    TQbeDialog d(nullptr, Fields(), Checker());
    d.AddCondition("FEC_PROC", QbeOperator::Between, "01/11/2024", "30/11/2024");
    // The second value is passed on purpose to show that it is dropped for an operator other than
    // Between. The final true joins this condition to the previous one with OR.
    d.AddCondition("COD_CCOS", QbeOperator::Equal, "3", "ignored: not a range", true);
    d.AddCondition("NRO_CONT", QbeOperator::BeginsWith, "C-");
    d.SetOrder(1, "NRO_CONT", true);
    QbeRequest r = d.Request();
    ASSERT_EQ(r.Conditions.size(), 3u);
    EXPECT_EQ(r.Conditions[0].Operator, QbeOperator::Between);
    EXPECT_EQ(r.Conditions[0].Value2, "30/11/2024");
    EXPECT_FALSE(r.Conditions[0].OrWithPrevious);
    EXPECT_TRUE(r.Conditions[1].OrWithPrevious);
    EXPECT_EQ(r.Conditions[1].Value2, "") << "the upper bound belongs to 'entre' only";
    ASSERT_EQ(r.Order.size(), 1u);
    EXPECT_EQ(r.Order[0].FieldName, "NRO_CONT");
    EXPECT_TRUE(r.Order[0].Descending);

    d.RemoveCondition(0);
    EXPECT_EQ(d.ConditionCount(), 2);
    // The condition that moved up to first place was joined with OR; the request clears that flag.
    EXPECT_FALSE(d.Request().Conditions[0].OrWithPrevious) << "the first condition has nothing to join";
    EXPECT_THROW(d.AddCondition("NO_EXISTE", QbeOperator::Equal, "1"), rtl::Exception);

    TQbeDialog again(nullptr, Fields(), Checker());
    // A request loaded into a fresh dialog must come out the same, which is how an earlier
    // selection can be offered again.
    again.SetRequest(r);
    QbeRequest back = again.Request();
    EXPECT_EQ(back.Conditions.size(), r.Conditions.size());
    EXPECT_EQ(back.Conditions[2].Value, "C-");
    again.SetAllRows(true);
    EXPECT_TRUE(again.Request().AllRows);
    EXPECT_TRUE(again.Accept()) << "all rows needs no values";
    EXPECT_EQ(again.ModalResult(), vcl::mrOk);
}

TEST(QbeDialogTest, PermiteFiltroStartsTheDialogFromTheLastSelection) {
    testsupport::EnsureQtApp();
    rtl::FormatSettings() = rtl::TFormatSettings::Defaults();
    support::FakeProviderClient server;
    server.Answer("DtsPTemporal", support::MakeAnswer({{"cod_ccos", data::ftSmallint, 0, false}}, {{rtl::Variant(int16_t(3))}}));
    data::TClientDataSet cds("CdsTmp");
    cds.ProviderName = "DtsPTemporal";
    cds.RemoteServer = &server;
    cds.SetCommandText("select a.cod_ccos from nm_autol a");
    struct Case {
        bool permiteFiltro;
        int conditionsAtSecondOpen;
    } cases[] = {{false, 0}, {true, 1}};
    for (const auto& c : cases) {
        cds.Close();
        // The previous case left its WHERE in the command text, so each case starts again from the
        // bare query.
        cds.SetCommandText("select a.cod_ccos from nm_autol a");
        TVZDBQbe qbe;
        qbe.SetDataset(&cds);
        qbe.PermiteFiltro = c.permiteFiltro;
        ScriptedDialogs dialogs;
        // Starts at -1 so that a second window that never opens cannot pass for one with 0
        // conditions.
        int seen = -1;
        dialogs
            .ExpectForm("FrmQbe",
                        [](vcl::TForm& f) {
                            auto& d = dynamic_cast<TQbeDialog&>(f);
                            d.AddCondition("cod_ccos", QbeOperator::Equal, "3");
                            d.Accept();
                            // Accept() has already set the modal result, so the script adds none
                            // of its own.
                            return vcl::mrNone;
                        })
            .ExpectForm("FrmQbe", [&](vcl::TForm& f) {
                seen = dynamic_cast<TQbeDialog&>(f).ConditionCount();
                return vcl::mrCancel;
            });
        qbe.click();
        const std::string written = cds.CommandText();
        // The condition is qualified with the alias found in the select list, a.cod_ccos.
        EXPECT_EQ(written, "select a.cod_ccos from nm_autol a WHERE a.cod_ccos = 3 ");
        qbe.click();  // cancelled: nothing changes
        EXPECT_EQ(seen, c.conditionsAtSecondOpen);
        EXPECT_EQ(cds.CommandText(), written);
        // The written text reached the provider.
        EXPECT_EQ(server.Requests.back().CommandText, written);
    }
}

}  // namespace
