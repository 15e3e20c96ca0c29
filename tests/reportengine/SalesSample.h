/*
 * Generates repeatable sales rows, copies them into in-memory data sets and installs the handlers
 * that compute the printed totals. LoadGrouped runs these steps in order and then answers the
 * report's variables from the same rows. The callbacks hold references to the caller's rows, sales
 * data set and handlers, so these must outlive any printing of the report.
 */
#pragma once
// The grouped sales template of fixtures/grouped.fr3 with its data and
// handlers, shared by the tests and the benchmark.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>
#include <vector>

#include "platform/reportengine/core/Report.h"
#include "platform/rtl/SysUtils.h"

namespace salessample {

inline std::string FixturePath(const std::string& name) { return std::string(ZAFREL_REPORTENGINE_FIXTURES) + "/" + name; }

struct SaleRow {
    std::string Region;
    std::string Code;
    std::string Name;
    double Qty;
    double Amount;
};

// rows rows over `regions` regions, contiguous per region as the report expects.
inline std::vector<SaleRow> MakeRows(int rows, int regions) {
    std::vector<SaleRow> out;
    // The count must not be negative: it would convert to a huge size and reserve would throw.
    // Zero gives an empty list, and the division below is never reached.
    out.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        // Spreads the rows evenly in unbroken runs: with 120 rows and 4 regions, rows 0 to 29 give
        // 0, row 30 gives 1 and row 119 gives 3. The product is widened first so that large counts
        // don't overflow int. With more regions than rows, some region numbers are skipped.
        int region = static_cast<int>(static_cast<long long>(i) * regions / rows);
        std::string name = "Cliente " + std::to_string(i + 1);
        // Rows 3, 20, 37 and so on get a name too long for one line, so wrapping is exercised too.
        if (i % 17 == 3) name += " con un nombre bastante largo que no cabe en una sola línea de la columna";
        out.push_back({"Región " + std::to_string(region + 1), "C" + std::to_string(10000 + i), name,
                       static_cast<double>(i % 50 + 1), 1000.0 * (i % 97) + 0.5 * (i % 3)});
    }
    return out;
}

inline void Fill(reportengine::MemoryDataSet& ds, const std::vector<SaleRow>& rows) {
    // Values are appended by position, so this list and the order in AppendRow must change
    // together.
    ds.SetFields({"REGION", "CODE", "NAME", "QTY", "AMOUNT"});
    ds.Clear();
    for (const auto& r : rows)
        ds.AppendRow({rtl::Variant(r.Region), rtl::Variant(r.Code), rtl::Variant(r.Name), rtl::Variant(r.Qty),
                      rtl::Variant(r.Amount)});
}

inline std::string LogoPng() {
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(QColor(20, 90, 160));
    QPainter p(&img);
    p.fillRect(20, 20, 80, 40, QColor(240, 200, 40));
    // Painting must end before the image is encoded, so that the PNG holds the finished drawing.
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    // The conversion carries the length along, so zero bytes inside the PNG survive in the string.
    return bytes.toStdString();
}

inline void FillCompany(reportengine::MemoryDataSet& ds, const std::string& name) {
    ds.SetFields({"NAME", "LOGO"});
    ds.Clear();
    ds.AppendRow({rtl::Variant(name), rtl::Variant(LogoPng())});
}

// The sample's handlers: the value cell and the running totals, as an owner writes them.
struct SalesHandlers {
    // Group sums the rows since the last group footer; Grand sums the groups already closed.
    double Group = 0, Grand = 0;
    std::vector<std::string> Log;  // handler names in call order
    rtl::TFormatSettings Fs = rtl::TFormatSettings::Defaults();

    // The lambdas capture `this` and the sales pointer, so this object must stay at its address
    // while the report can call them.
    void Install(reportengine::Report& rpt, reportengine::IReportDataSet* sales) {
        rpt.SetHandler("Page1OnBeforePrint", [this](reportengine::HandlerContext&) {
            Log.push_back("Page1OnBeforePrint");
            Group = Grand = 0;
        });
        rpt.SetHandler("MasterData1OnBeforePrint", [this, sales](reportengine::HandlerContext& c) {
            Log.push_back("MasterData1OnBeforePrint");
            rtl::Variant v;
            sales->FieldValue("AMOUNT", v);
            // A null amount counts as zero. The unformatted value is added to the total, so
            // fractions hidden in the printed cell still count.
            double a = v.IsNull() ? 0 : v.AsDouble();
            c.SetText("MmoValue", rtl::FormatFloat("#,###.", a, Fs));
            Group += a;
        });
        rpt.SetHandler("GroupFooter1OnBeforePrint", [this](reportengine::HandlerContext& c) {
            Log.push_back("GroupFooter1OnBeforePrint");
            c.SetText("MmoGroupTotal", rtl::FormatFloat("#,###.", Group, Fs));
            // Groups of 500 and 300 print 500 and 300 and leave 800 in Grand. Without the reset,
            // the second footer would print 800.
            Grand += Group;
            Group = 0;
        });
        rpt.SetHandler("Footer1OnBeforePrint", [this](reportengine::HandlerContext& c) {
            Log.push_back("Footer1OnBeforePrint");
            c.SetText("MmoGrandTotal", rtl::FormatFloat("#,###.", Grand, Fs));
        });
    }
};

// The grouped template over `rowCount` rows in `regions` regions, with its
// company, its handlers and the report variables it asks for (gUser, gCount).
inline void LoadGrouped(reportengine::Report& rpt, std::vector<SaleRow>& rows, reportengine::MemoryDataSet& sales,
                        reportengine::MemoryDataSet& company, SalesHandlers& handlers, int rowCount, int regions,
                        const std::string& user) {
    rpt.LoadFromFile(FixturePath("grouped.fr3"));
    rows = MakeRows(rowCount, regions);
    Fill(sales, rows);
    FillCompany(company, "Compañía de Prueba S.A.");
    rpt.SetDataSet("Sales", &sales);
    rpt.SetDataSet("Company", &company);
    handlers.Install(rpt, &sales);
    // The user name is copied, but rows is held by reference, so gCount reports the size at the
    // time of the call. Other names leave the value untouched.
    rpt.OnGetValue = [&rows, user](const std::string& name, rtl::Variant& v) {
        if (name == "gUser") v = rtl::Variant(user);
        else if (name == "gCount") v = rtl::Variant(static_cast<int32_t>(rows.size()));
    };
}

}  // namespace salessample
