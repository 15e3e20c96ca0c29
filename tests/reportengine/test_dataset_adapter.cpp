// Datasets of the datasets layer walked by the engine: the same pages as the
// engine's own in-memory rows, and one cursor shared with the owner's code.
#include <gtest/gtest.h>

#include "LayoutHelpers.h"
#include "SalesSample.h"
#include "TestApp.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/rtl/DateTime.h"

using namespace reportengine;
using namespace reportengine_test;

namespace {

// Rows are entered as a user would key them in: Append opens a new record, the setters fill it by
// field name and Post stores it before the next Append. The dataset has to define all five names
// used here.
void FillClient(data::TClientDataSet& cds, const std::vector<salessample::SaleRow>& rows) {
    for (const auto& r : rows) {
        cds.Append();
        cds.FieldByName("REGION").SetAsString(r.Region);
        cds.FieldByName("CODE").SetAsString(r.Code);
        cds.FieldByName("NAME").SetAsString(r.Name);
        cds.FieldByName("QTY").SetAsFloat(r.Qty);
        cds.FieldByName("AMOUNT").SetAsFloat(r.Amount);
        cds.Post();
    }
}

// Both reports go through this function, so they can differ only in where their rows come from.
// The handlers object is local, so preparation has to finish before the function returns. The
// pages go back by value.
PreparedReport Prepare(Report& rpt, IReportDataSet* handlerView, const std::vector<salessample::SaleRow>& rows) {
    salessample::SalesHandlers h;
    h.Install(rpt, handlerView);
    // Settings and run time are pinned, because a printed date, time or number would otherwise
    // vary between the two reports or from one machine to the next.
    rpt.SetFormatSettings(rtl::TFormatSettings::Defaults());
    rpt.SetRunTime(rtl::EncodeDate(2021, 6, 1));
    // Only gCount is answered here; for other names the variant is left as it came.
    rpt.OnGetValue = [&](const std::string& name, rtl::Variant& v) {
        if (name == "gCount") v = rtl::Variant(static_cast<int32_t>(rows.size()));
    };
    rpt.PrepareReport();
    return rpt.Prepared();
}

}  // namespace

TEST(DataSetAdapter, ClientDataSetPrintsAsTheEngineRowsDo) {
    EnsureApp();
    auto rows = salessample::MakeRows(60, 3);
    MemoryDataSet company;
    salessample::FillCompany(company, "Compañía");

    Report viaMemory;
    viaMemory.LoadFromFile(salessample::FixturePath("grouped.fr3"));
    MemoryDataSet mem;
    salessample::Fill(mem, rows);
    viaMemory.SetDataSet("Sales", &mem);
    viaMemory.SetDataSet("Company", &company);
    PreparedReport expected = Prepare(viaMemory, &mem, rows);

    Report viaData;
    viaData.LoadFromFile(salessample::FixturePath("grouped.fr3"));
    // The order of these definitions matters: FieldNames is expected to list the fields in the
    // same order further down.
    data::TClientDataSet cds("CdsSales", {{"REGION", data::ftString, 40},
                                          {"CODE", data::ftString, 10},
                                          {"NAME", data::ftString, 200},
                                          {"QTY", data::ftFloat},
                                          {"AMOUNT", data::ftFloat}});
    FillClient(cds, rows);
    viaData.BindDataSet("Sales", cds);
    viaData.SetDataSet("Company", &company);
    // The handlers read the same dataset the bands walk: one cursor.
    DataSetAdapter handlerView(cds);
    PreparedReport got = Prepare(viaData, &handlerView, rows);

    // With a single page the comparison would not cover a page break or the reprinted headings.
    ASSERT_GE(got.Pages.size(), 2u);
    EXPECT_EQ(AllTexts(got), AllTexts(expected));
    EXPECT_EQ(got.Outline, expected.Outline);
    DataSetAdapter a(cds);
    auto names = a.FieldNames();
    EXPECT_EQ(names, (std::vector<std::string>{"REGION", "CODE", "NAME", "QTY", "AMOUNT"}));
    rtl::Variant v;
    // An unknown field is reported through the return value, not by an exception, so a caller has
    // to check it before using the variant.
    EXPECT_FALSE(a.FieldValue("MISSING", v));
    EXPECT_TRUE(a.FieldValue("region", v));  // names match without regard to case
}
