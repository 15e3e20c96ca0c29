/*
 * Checks the data-aware controls against an in-memory dataset of three employees, linked through a
 * TDataSource. Changes run both ways: moving in the dataset moves the grid's current row and
 * refreshes the edit and label, while selecting a row or finishing an edit acts on the dataset. A
 * last test, outside the fixture, covers the order in which a form destroys its grid and the
 * source the grid uses.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/vcl/DBCtrls.h"
#include "tests/support/ui/ScriptedDialogs.h"

using namespace vcl;

namespace {

struct GridFixture : ::testing::Test {
    data::TClientDataSet cds{"CdsEmpleados", {{"COD_EMPL", data::ftInteger}, {"NOM_EMPL", data::ftString, 40}}};
    // Declared after cds because it is given its address; members are destroyed in reverse order,
    // so the source goes before the dataset.
    data::TDataSource ds{"DtsEmpleados", &cds};
    void SetUp() override {
        testsupport::EnsureQtApp();
        // Only this field gets a label, so the tests can also see a column title fall back to the
        // field name, as with NOM_EMPL.
        cds.FieldByName("COD_EMPL").DisplayLabel = "Código";
        const std::pair<int, const char*> rows[] = {{10, "Ana"}, {20, "Luis"}, {30, "Marta"}};
        for (auto& [code, name] : rows) {
            cds.Append();
            cds.FieldByName("COD_EMPL").SetAsInteger(code);
            cds.FieldByName("NOM_EMPL").SetAsString(name);
            cds.Post();
        }
        // Appending leaves the dataset on the last row. Going back to the first gives each test
        // the same start, with RecNo 1 and "Ana".
        cds.First();
    }
};

TEST_F(GridFixture, ColumnsShowTheFieldsWithTheirDisplayLabels) {
    TDBGrid grid;
    grid.SetDataSource(&ds);
    ASSERT_EQ(grid.VisibleColumnCount(), 2);
    EXPECT_EQ(grid.ColumnTitle(0), "Código");
    EXPECT_EQ(grid.ColumnTitle(1), "NOM_EMPL");
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.CellText(2, 1), "Marta");
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Código");
    // Reading the rows leaves the dataset where it was.
    EXPECT_EQ(cds.RecNo(), 1);

    // The first explicit column replaces the automatic ones, so the count drops from 2 to 1 and
    // column 0 now shows the names.
    grid.AddColumn("NOM_EMPL", "Nombre");
    EXPECT_EQ(grid.VisibleColumnCount(), 1);
    EXPECT_EQ(grid.ColumnTitle(0), "Nombre");
    EXPECT_EQ(grid.CellText(1, 0), "Luis");
}

TEST_F(GridFixture, TheGridsModelGoesWithTheGrid) {
    auto* grid = new TDBGrid;
    grid->SetDataSource(&ds);
    // QPointer turns null when its object is destroyed, which lets the test ask about the model
    // after the grid is gone.
    QPointer<QAbstractItemModel> model = grid->model();
    ASSERT_FALSE(model.isNull());
    EXPECT_EQ(model->rowCount(), 3);
    delete grid;
    EXPECT_TRUE(model.isNull()) << "the grid's model outlived it";
}

TEST_F(GridFixture, TheCurrentRowFollowsTheDatasetAndTheDatasetFollowsTheUser) {
    TDBGrid grid;
    grid.SetDataSource(&ds);
    grid.show();
    EXPECT_EQ(grid.CurrentRow(), 0);
    cds.Next();
    EXPECT_EQ(grid.currentIndex().row(), 1);
    // Grid rows count from 0 and RecNo from 1, so row index 2 is record 3.
    grid.setCurrentIndex(grid.model()->index(2, 0));  // the user picks the third row
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_EQ(cds.FieldByName("NOM_EMPL").AsString(), "Marta");
    // New rows appear.
    cds.Append();
    cds.FieldByName("COD_EMPL").SetAsInteger(40);
    cds.Post();
    EXPECT_EQ(grid.RowCount(), 4);
    cds.Close();
    EXPECT_EQ(grid.RowCount(), 0);
    // A closed dataset has no current record, and the grid reports -1 rather than row 0.
    EXPECT_EQ(grid.CurrentRow(), -1);
    grid.hide();
}

TEST_F(GridFixture, EditAndLabelShowTheCurrentRowsField) {
    TDBEdit edit;
    edit.SetDataSource(&ds);
    edit.SetDataField("NOM_EMPL");
    TDBText label;
    label.SetDataSource(&ds);
    label.SetDataField("COD_EMPL");
    EXPECT_EQ(edit.text(), "Ana");
    EXPECT_EQ(label.text(), "10");
    cds.Last();
    EXPECT_EQ(edit.text(), "Marta");
    EXPECT_EQ(label.text(), "30");
    // Typing into the box writes the field.
    edit.setText("Marta Ruiz");
    // setText does not emit editingFinished, so the signal is emitted by hand. That is the point
    // at which the text goes to the field and the dataset enters dsEdit; Post then stores it.
    emit edit.editingFinished();
    EXPECT_EQ(cds.State(), data::dsEdit);
    cds.Post();
    EXPECT_EQ(cds.FieldByName("NOM_EMPL").AsString(), "Marta Ruiz");
    ds.SetDataSet(nullptr);
    EXPECT_EQ(label.text(), "");
}

}  // namespace

namespace {

TEST(DataControlsTest, AFormUnlinksItsDataControlsBeforeItsSourcesGo) {
    testsupport::EnsureQtApp();
    data::TClientDataSet cds("Cds", {{"N", data::ftInteger}});
    auto* form = new vcl::TForm();
    // The source is created before the grid, so it is destroyed first.
    data::TDataSource* source = form->AddNonVisual<data::TDataSource>("Dts", std::make_unique<data::TDataSource>("Dts", &cds));
    auto* grid = new vcl::TDBGrid(form);
    form->InsertComponent(grid);
    grid->SetDataSource(source);
    delete form;  // under the sanitizers a late unlink would read a freed source
    // The dataset outlives the form, so changing it now would reach any link that the form's
    // destruction had left behind.
    cds.Append();
    cds.FieldByName("N").SetAsInteger(1);
    cds.Post();
    EXPECT_EQ(cds.RecordCount(), 1);
}

}  // namespace
