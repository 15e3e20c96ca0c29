#pragma once
// A fixture with the grouped sales sample prepared: the report most engine
// tests print, preview, export or edit.
#include <gtest/gtest.h>

#include <vector>

#include "platform/reportengine/core/Report.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "tests/reportengine/SalesSample.h"
#include "tests/reportengine/TestApp.h"

namespace reportengine_test {

class SalesReportTest : public ::testing::Test {
protected:
    // `rows` sales in `regions` regions, printed for the user "ana" on a fixed day.
    void PrepareSample(int rows, int regions) {
        EnsureApp();
        rpt_.SetFormatSettings(rtl::TFormatSettings::Defaults());
        rpt_.SetRunTime(rtl::EncodeDate(2020, 1, 31) + rtl::EncodeTime(8, 30, 0, 0));
        salessample::LoadGrouped(rpt_, rows_, sales_, company_, handlers_, rows, regions, "ana");
        ASSERT_TRUE(rpt_.PrepareReport());
    }

    reportengine::Report rpt_;
    std::vector<salessample::SaleRow> rows_;
    reportengine::MemoryDataSet sales_, company_;
    salessample::SalesHandlers handlers_;
};

}  // namespace reportengine_test
