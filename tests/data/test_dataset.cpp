// Datasets in memory: cursor, states, editing, bookmarks, calculated fields,
// index order and keyed search.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/data/ClientDataSet.h"
#include "platform/rtl/Exceptions.h"

using namespace data;
using rtl::Variant;
using rtl::VarArrayOf;

namespace {

// Codes of every row in the current order.
std::vector<int> Codes(TDataSet& ds, const char* field = "cod") {
    // Returns the codes in row order and tries to leave the cursor where it was. Call it in browse
    // state: First moves the cursor, and a move made in edit or insert state posts the changed row
    // or drops the untouched one.
    std::vector<int> out;
    // The loop ends at Eof, so the starting place has to be kept. A bookmark follows its row even
    // when the order changes, and a null one gives nothing to go back to, so the return is then
    // skipped.
    const TBookmark here = ds.GetBookmark();
    ds.DisableControls();
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field).AsInteger());
    if (!here.IsNull()) ds.GotoBookmark(here);
    ds.EnableControls();
    return out;
}

// Append puts the row at the end whatever row is current, and Post leaves the cursor on it. A test
// that needs another starting row has to move after calling this.
void AddRow(TDataSet& ds, int cod, const std::string& nom) {
    ds.Append();
    ds.FieldByName("cod").SetAsInteger(cod);
    ds.FieldByName("nom").SetAsString(nom);
    ds.Post();
}

class MemorySet : public ::testing::Test {
protected:
    // Field definitions given in the constructor leave the set open and ready for rows, with no
    // call to CreateDataSet. The framework builds a new fixture for each test, so rows don't pass
    // from one test to the next.
    TClientDataSet ds{"CdsPrueba", {{"cod", ftInteger}, {"nom", ftString, 20}}};
};

TEST_F(MemorySet, OpenAndEmptyFromCreation) {
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    // Row numbers start at 1, so 0 is free to mean that there is no current row.
    EXPECT_EQ(ds.RecNo(), 0);
    ds.Next();  // harmless on an empty set
    EXPECT_TRUE(ds.Eof());
    // Moving is tolerated without rows, but Delete needs a current row and raises an error.
    EXPECT_THROW(ds.Delete(), rtl::EDatabaseError);
}

// Bof and Eof tell how the last move ended, not just where the cursor stands. Last leaves Eof true
// on row 3, while MoveBy(2) from row 1 lands on the same row with Eof false, because it did not
// try to go past the end.
TEST_F(MemorySet, NavigationSetsBofAndEof) {
    for (int i = 1; i <= 3; ++i) AddRow(ds, i, "n" + std::to_string(i));
    struct Step {
        const char* what;
        std::function<void()> move;
        int code;
        bool bof, eof;
    } steps[] = {
        {"First", [&] { ds.First(); }, 1, true, false},
        {"Prior at the first row", [&] { ds.Prior(); }, 1, true, false},
        {"Next", [&] { ds.Next(); }, 2, false, false},
        {"Last", [&] { ds.Last(); }, 3, false, true},
        {"Next at the last row", [&] { ds.Next(); }, 3, false, true},
        {"Prior", [&] { ds.Prior(); }, 2, false, false},
        {"RecNo 1", [&] { ds.SetRecNo(1); }, 1, true, false},
        {"MoveBy 2", [&] { EXPECT_EQ(ds.MoveBy(2), 2); }, 3, false, false},
    };
    // The steps share one set and build on each other: "Next" expects code 2 because the step
    // before left the cursor on 1. Adding or reordering a step changes what the later ones must
    // expect.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.move();
        EXPECT_EQ(ds.FieldByName("cod").AsInteger(), s.code);
        EXPECT_EQ(ds.Bof(), s.bof);
        EXPECT_EQ(ds.Eof(), s.eof);
    }
    EXPECT_EQ(ds.RecordCount(), 3);
    // Valid row numbers here are 1 to 3. A number past the end is an error and is not cut to the
    // last row.
    EXPECT_THROW(ds.SetRecNo(4), rtl::EDatabaseError);
}

TEST_F(MemorySet, InsertGoesBeforeTheCurrentRowAppendAtTheEnd) {
    AddRow(ds, 1, "a");
    AddRow(ds, 3, "c");
    ds.First();
    ds.Next();  // on 3
    // With the cursor on 3 the new row opens between 1 and 3, so posting code 2 gives 1, 2, 3.
    ds.Insert();
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_TRUE(ds.FieldByName("cod").IsNull()) << "a new row starts empty";
    ds.FieldByName("cod").SetAsInteger(2);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("cod").AsInteger(), 2) << "the posted row is current";
    EXPECT_EQ(Codes(ds), (std::vector<int>{1, 2, 3}));
    // The cursor goes to the first row on purpose: Append must still place code 4 at the end,
    // after 3.
    ds.First();
    AddRow(ds, 4, "d");
    EXPECT_EQ(Codes(ds), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(MemorySet, CancelDiscardsEditsAndNewRows) {
    AddRow(ds, 1, "a");
    AddRow(ds, 2, "b");
    ds.First();
    ds.Edit();
    ds.FieldByName("nom").SetAsString("cambiado");
    EXPECT_TRUE(ds.Modified());
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("nom").AsString(), "a");
    ds.Last();
    // The new row opens before row 2. Cancelling it must take the row away and also bring the
    // cursor back to 2, not to the neighbour before it.
    ds.Insert();
    ds.FieldByName("cod").SetAsInteger(9);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("cod").AsInteger(), 2) << "back on the row that was current";
}

TEST_F(MemorySet, MovingPostsPendingChanges) {
    AddRow(ds, 1, "a");
    AddRow(ds, 2, "b");
    ds.First();
    ds.Edit();
    ds.FieldByName("nom").SetAsString("z");
    // No Post is called here: moving away from a modified row stores it first, and the state is
    // browse again afterwards.
    ds.Next();
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.First();
    EXPECT_EQ(ds.FieldByName("nom").AsString(), "z");
    ds.Append();  // untouched: moving drops it
    ds.First();
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(MemorySet, DeleteKeepsTheCursorOnANeighbour) {
    for (int i = 1; i <= 3; ++i) AddRow(ds, i, "n");
    // Starting from 1, 2, 3 on row 2, the first Delete brings 3 under the cursor. That is now the
    // last row, so deleting it leaves no following row and the cursor falls back to 1.
    ds.SetRecNo(2);
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("cod").AsInteger(), 3);
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("cod").AsInteger(), 1) << "after the last row, the new last one";
    ds.Delete();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof() && ds.Eof());
}

TEST_F(MemorySet, EditOnAnEmptySetAppends) {
    // There is no row to edit, so Edit opens a new one and the state is dsInsert, not dsEdit.
    ds.Edit();
    EXPECT_EQ(ds.State(), dsInsert);
    ds.FieldByName("cod").SetAsInteger(5);
    ds.Post();
    EXPECT_EQ(Codes(ds), (std::vector<int>{5}));
}

TEST_F(MemorySet, RequiredFieldsMustHaveAValue) {
    // The rule is checked by Post and not when a field is written, so the row can be filled in any
    // order before it is posted.
    ds.FieldByName("nom").Required = true;
    ds.Append();
    ds.FieldByName("cod").SetAsInteger(1);
    // The exact text matters here, so the error is caught by hand. EXPECT_THROW would check just
    // its type.
    try {
        ds.Post();
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "CdsPrueba: Field 'nom' must have a value");
    }
    // A refused Post keeps the new row and its values: after "nom" is filled in, the same row can
    // be posted without entering "cod" again.
    EXPECT_EQ(ds.State(), dsInsert) << "the row waits for its value";
    ds.FieldByName("nom").SetAsString("x");
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(MemorySet, BookmarksFollowTheirRow) {
    for (int i = 1; i <= 5; ++i) AddRow(ds, i, "n");
    ds.SetRecNo(4);
    // The row inserted in front pushes code 4 from place 4 to place 5. A bookmark that held a row
    // number would then lead to code 3.
    const TBookmark four = ds.GetBookmark();
    ds.First();
    ds.Insert();
    ds.FieldByName("cod").SetAsInteger(0);
    ds.Post();
    ds.SetIndexFieldNames("nom;cod");  // re-sorting moves rows around
    ds.GotoBookmark(four);
    EXPECT_EQ(ds.FieldByName("cod").AsInteger(), 4);
    EXPECT_TRUE(ds.BookmarkValid(four));
    ds.Delete();
    // Deleting the row ends its bookmark: going to it raises an error and does not choose a
    // neighbour. Code that may have deleted the row can ask BookmarkValid first.
    EXPECT_FALSE(ds.BookmarkValid(four));
    EXPECT_THROW(ds.GotoBookmark(four), rtl::EDatabaseError);
    ds.First();
    const TBookmark first = ds.GetBookmark();
    ds.Last();
    // The sign follows the row order: negative when the first bookmark's row comes before the
    // second's.
    EXPECT_LT(ds.CompareBookmarks(first, ds.GetBookmark()), 0);
}

TEST_F(MemorySet, ClosingDropsTheRowsAndOpeningStartsEmpty) {
    AddRow(ds, 1, "a");
    ds.Close();
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(ds.FieldByName("cod").IsNull()) << "a closed set reads nothing";
    // Reading a field of a closed set gives null, but counting or emptying its rows raises an
    // error.
    EXPECT_THROW(ds.RecordCount(), rtl::EDatabaseError);
    EXPECT_THROW(ds.EmptyDataSet(), rtl::EDatabaseError);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST_F(MemorySet, EmptyDataSetRemovesEveryRowAndStaysOpen) {
    for (int i = 1; i <= 3; ++i) AddRow(ds, i, "n");
    // The pending edit makes sure that EmptyDataSet also leaves the edit state, and does not keep
    // a buffer for a row that is gone.
    ds.Edit();
    ds.EmptyDataSet();
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 0);
    AddRow(ds, 7, "x");
    EXPECT_EQ(Codes(ds), (std::vector<int>{7}));
}

// ---- calculated fields -------------------------------------------------------

TEST(CalcFields, StartEmptyAndAreComputedOnFetchAndRecalculation) {
    // The set is created with a name alone, so its fields are added first and CreateDataSet then
    // opens it with them.
    TClientDataSet ds("QryNmAutol");
    ds.AddField("ent_pens", ftInteger);
    ds.AddCalcField("DtfNmbEntidad", ftString, 40);
    ds.AddCalcField("DtfNmbEmpresa", ftString, 10);
    std::vector<int> seen;
    bool startedEmpty = true;
    // The handler reads the calculated field before writing it, so a value left from another row
    // would turn startedEmpty false, and the && keeps it false from then on.
    ds.OnCalcFields = [&](TDataSet& d) {
        startedEmpty = startedEmpty && d.FieldByName("DtfNmbEntidad").IsNull();
        seen.push_back(d.FieldByName("ent_pens").AsInteger());
        // For a null entity the handler writes nothing. The field must therefore be null because
        // it was cleared before the call, not because the handler cleared it.
        if (!d.FieldByName("ent_pens").IsNull())
            d.FieldByName("DtfNmbEntidad").SetAsString("E" + d.FieldByName("ent_pens").AsString());
    };
    ds.CreateDataSet();
    for (int v : {10, 20}) {
        ds.Append();
        ds.FieldByName("ent_pens").SetAsInteger(v);
        ds.Post();
    }
    // An explicit Post stores even an untouched row, whereas moving away from it would drop it.
    ds.Append();
    ds.Post();  // a row whose entity is null
    // Calls made while the rows were being built are forgotten, so that seen holds just those of
    // the walk below.
    seen.clear();
    ds.First();
    EXPECT_EQ(ds.FieldByName("DtfNmbEntidad").AsString(), "E10");
    ds.Next();
    EXPECT_EQ(ds.FieldByName("DtfNmbEntidad").AsString(), "E20");
    ds.Next();
    EXPECT_TRUE(ds.FieldByName("DtfNmbEntidad").IsNull()) << "not carried over from the row before";
    EXPECT_TRUE(ds.FieldByName("DtfNmbEmpresa").IsNull());
    // One call for each fetched row, however often its fields are read. The 0 comes from the third
    // row, whose null entity reads as zero.
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 0}));
    EXPECT_TRUE(startedEmpty);

    // Writing a data field in edit state runs the handler at once, so "E30" can be read before
    // Post and stays the same after it.
    ds.First();
    ds.Edit();
    ds.FieldByName("ent_pens").SetAsInteger(30);
    EXPECT_EQ(ds.FieldByName("DtfNmbEntidad").AsString(), "E30") << "recalculated while editing";
    ds.Post();
    EXPECT_EQ(ds.FieldByName("DtfNmbEntidad").AsString(), "E30");
}

TEST(CalcFields, TheHandlerMayNotWriteDataFieldsAndItsErrorsFailTheFetch) {
    TClientDataSet ds("QryNmAutol");
    ds.AddField("ent_pens", ftInteger);
    ds.AddCalcField("calc", ftInteger);
    ds.CreateDataSet();
    for (int v : {1, 2}) {
        ds.Append();
        ds.FieldByName("ent_pens").SetAsInteger(v);
        ds.Post();
    }
    // The handlers are set after the rows are stored, so that building the set cannot fail and the
    // error comes from the fetch being tested.
    ds.OnCalcFields = [](TDataSet& d) { d.FieldByName("ent_pens").SetAsInteger(9); };
    EXPECT_THROW(ds.First(), rtl::EDatabaseError);
    // The first row passes and the second raises the error, so First succeeds and the failure
    // comes from Next. The handler's own exception type reaches the caller.
    ds.OnCalcFields = [](TDataSet& d) {
        if (d.FieldByName("ent_pens").AsInteger() == 2) throw rtl::EDatabaseError("servidor caído");
    };
    ds.First();
    EXPECT_THROW(ds.Next(), rtl::EDatabaseError);
    EXPECT_EQ(ds.State(), dsBrowse) << "the state comes back after a failing handler";
}

// ---- index order ------------------------------------------------------------------

class IndexedSet : public ::testing::Test {
protected:
    TClientDataSet ds{"CdsPensiones", {{"OBS_ERVA", ftString, 250}, {"ENT_PENS", ftFloat}, {"VAL_SERV", ftFloat}}};
    // The index is set before there are rows, so each Post has to find the place of its row.
    void SetUp() override { ds.SetIndexFieldNames("OBS_ERVA;ENT_PENS"); }
    // The index decides where the row ends up, not the Insert position, so callers can add rows in
    // any order. Afterwards the cursor is on the posted row.
    void Add(const std::string& obs, double ent, double val = 0) {
        ds.Insert();
        ds.FieldByName("OBS_ERVA").SetAsString(obs);
        ds.FieldByName("ENT_PENS").SetAsFloat(ent);
        ds.FieldByName("VAL_SERV").SetAsFloat(val);
        ds.Post();
    }
    // Leaves the cursor at the end and does not restore it. A caller that needs the current row
    // must read what it wants from it first.
    std::vector<std::pair<std::string, double>> Rows() {
        std::vector<std::pair<std::string, double>> out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out.emplace_back(ds.FieldByName("OBS_ERVA").AsString(), ds.FieldByName("ENT_PENS").AsFloat());
        return out;
    }
};

TEST_F(IndexedSet, RowsStayOrderedAfterEveryPost) {
    // A fixed seed makes a failing run repeatable. Seven groups and fifty numbers give 350
    // possible keys for 300 rows, so equal keys are to be expected too.
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i)
        Add("ENTIDAD   G" + std::to_string(rng() % 7) + "   PENSIÓN", static_cast<double>(rng() % 50));
    auto rows = Rows();
    // A pair compares its text first and its number second, which is the order of the two index
    // fields.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    // Edits of key fields move the row to its new place.
    for (int i = 0; i < 100; ++i) {
        // The remainder runs from 0 to 299, so adding 1 gives valid row numbers, 1 to 300.
        ds.SetRecNo(static_cast<int>(rng() % 300) + 1);
        ds.Edit();
        ds.FieldByName("ENT_PENS").SetAsFloat(static_cast<double>(rng() % 50));
        // Group A sorts before the G groups, so these edits send the row to the front part of the
        // set, while the others move it within its own group.
        if (i % 3 == 0) ds.FieldByName("OBS_ERVA").SetAsString("ENTIDAD   A   PENSIÓN");
        ds.Post();
        // The value and row number are read before Rows(), which moves the cursor to the end.
        const double posted = ds.FieldByName("ENT_PENS").AsFloat();
        const int at = ds.RecNo();
        rows = Rows();
        ASSERT_TRUE(std::is_sorted(rows.begin(), rows.end())) << "after edit " << i;
        // RecNo counts from 1 and the vector from 0, hence the subtraction.
        EXPECT_EQ(rows[static_cast<size_t>(at - 1)].second, posted) << "the cursor is on the posted row";
    }
    EXPECT_EQ(ds.RecordCount(), 300);
}

TEST_F(IndexedSet, NullsComeFirstAndEqualKeysKeepTheirInsertionOrder) {
    // VAL_SERV marks the order of creation: 1, 2, 3, and 0 for the last row, where it stays null.
    // By index the null text comes first (0), then A (2), then the two B rows as they were added
    // (1, 3).
    Add("B", 1, 1);
    Add("A", 1, 2);
    Add("B", 1, 3);
    ds.Append();
    ds.FieldByName("ENT_PENS").SetAsFloat(5);
    ds.Post();  // OBS_ERVA null
    std::vector<double> vals;
    for (ds.First(); !ds.Eof(); ds.Next()) vals.push_back(ds.FieldByName("VAL_SERV").AsFloat());
    EXPECT_EQ(vals, (std::vector<double>{0, 2, 1, 3}));
    ds.SetIndexFieldNames("");
    vals.clear();
    for (ds.First(); !ds.Eof(); ds.Next()) vals.push_back(ds.FieldByName("VAL_SERV").AsFloat());
    EXPECT_EQ(vals, (std::vector<double>{1, 2, 3, 0})) << "without index, the order of creation";
    // An unknown field name is refused before anything changes, so the set stays without an index.
    EXPECT_THROW(ds.SetIndexFieldNames("NO_EXISTE"), rtl::EDatabaseError);
    EXPECT_EQ(ds.IndexFieldNames(), "");
}

TEST_F(IndexedSet, TextOrderIsByCharacterCodesNotLocale) {
    // By code, A is 65, B is 66, b is 98 and Á lies beyond ASCII. A locale order would put Á next
    // to A.
    Add("b", 0);
    Add("B", 0);
    Add("Á", 0);
    Add("A", 0);
    std::vector<std::string> order;
    for (const auto& r : Rows()) order.push_back(r.first);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "b", "Á"}));
}

// ---- Locate -----------------------------------------------------------------------

struct LocateCase {
    const char* what;
    // Field names separated by semicolons, in the same order as the values.
    const char* fields;
    // A single value when there is one field, an array when there are several.
    Variant values;
    TLocateOptions options;
    bool found;
    // Not used when found is false: the cursor must then still be on the row it started from.
    double ent;  // ENT_PENS of the row found
};

class LocateTest : public IndexedSet {
protected:
    void SetUp() override {
        // The base call sets the index, on which the cases that expect the first match in order
        // depend.
        IndexedSet::SetUp();
        // In index order the numbers read 700, 800, 900, 800, 600: COLPENSIONES, the two FONDOS
        // rows, FONDOS PRIVADOS, and last the lower-case text, because "e" sorts after "E".
        Add("ENTIDAD   FONDOS   PENSIÓN", 800, 1);
        Add("ENTIDAD   FONDOS   PENSIÓN", 900, 2);
        Add("ENTIDAD   FONDOS PRIVADOS   PENSIÓN", 800, 3);
        Add("ENTIDAD   COLPENSIONES   PENSIÓN", 700, 4);
        Add("entidad   minúsculas   pensión", 600, 5);
    }
};

TEST_F(LocateTest, OptionsDecideHowTextsCompare) {
    // The partial option loosens the comparison of texts and nothing else. "ENTIDAD   FONDOS" with
    // 900 passes over the row with 800, since the number must match whole, and stops at 900. For
    // the same reason 80 does not find 800.
    const LocateCase cases[] = {
        {"exact pair", "OBS_ERVA;ENT_PENS", VarArrayOf({"ENTIDAD   FONDOS   PENSIÓN", 900.0}), {}, true, 900},
        {"integer key on a float field", "OBS_ERVA;ENT_PENS", VarArrayOf({"ENTIDAD   FONDOS   PENSIÓN", 800}), {}, true,
         800},
        {"prefix without partial key", "OBS_ERVA;ENT_PENS", VarArrayOf({"ENTIDAD   FONDOS", 800.0}), {}, false, 0},
        {"prefix with partial key: first in order", "OBS_ERVA;ENT_PENS", VarArrayOf({"ENTIDAD   FONDOS", 800.0}),
         {loPartialKey}, true, 800},
        {"partial key skips groups without the second key", "OBS_ERVA;ENT_PENS",
         VarArrayOf({"ENTIDAD   FONDOS", 900.0}), {loPartialKey}, true, 900},
        {"partial key with the whole text", "OBS_ERVA;ENT_PENS",
         VarArrayOf({"ENTIDAD   FONDOS PRIVADOS   PENSIÓN", 800.0}), {loPartialKey}, true, 800},
        {"case matters without the option", "OBS_ERVA", Variant("ENTIDAD   MINÚSCULAS   PENSIÓN"), {}, false, 0},
        {"case-insensitive, accents folded", "OBS_ERVA", Variant("ENTIDAD   MINÚSCULAS   PENSIÓN"),
         {loCaseInsensitive}, true, 600},
        {"case-insensitive partial", "obs_erva", Variant("ENTIDAD   MIN"), {loCaseInsensitive, loPartialKey}, true,
         600},
        {"second field alone (scan)", "ENT_PENS", Variant(700), {}, true, 700},
        {"missing value", "OBS_ERVA;ENT_PENS", VarArrayOf({"ENTIDAD   FONDOS   PENSIÓN", 1.0}), {loPartialKey},
         false, 0},
        {"partial key does not apply to numbers", "ENT_PENS", Variant(80), {loPartialKey}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the last row, whose number is 600, so the result of one search
        // cannot help or hide the next.
        ds.Last();
        const double before = ds.FieldByName("ENT_PENS").AsFloat();
        EXPECT_EQ(ds.Locate(c.fields, c.values, c.options), c.found);
        EXPECT_EQ(ds.FieldByName("ENT_PENS").AsFloat(), c.found ? c.ent : before)
            << "a failed search leaves the cursor where it was";
    }
}

TEST_F(LocateTest, KeysAreCheckedAndConverted) {
    // Two fields need two values, so a lone value is an error of the call and not a search without
    // result.
    EXPECT_THROW(ds.Locate("OBS_ERVA;ENT_PENS", Variant("solo uno")), rtl::EDatabaseError);
    EXPECT_THROW(ds.Locate("NO_EXISTE", Variant(1)), rtl::EDatabaseError);
    // A key is converted to the type of its field before the search. A text that is no number
    // raises the conversion error, while "800" is accepted and finds the row.
    EXPECT_THROW(ds.Locate("ENT_PENS", Variant("ochocientos")), rtl::EConvertError);
    EXPECT_TRUE(ds.Locate("ENT_PENS", Variant("800")));
}

TEST_F(LocateTest, NullKeysFindNullFields) {
    ds.Append();
    ds.FieldByName("ENT_PENS").SetAsFloat(1);
    ds.Post();
    // The row with the null text sorts first and is current after Post. Moving to the last row
    // makes the search really travel to it.
    ds.Last();
    EXPECT_TRUE(ds.Locate("OBS_ERVA;ENT_PENS", VarArrayOf({Variant::Null(), 1.0})));
    EXPECT_TRUE(ds.FieldByName("OBS_ERVA").IsNull());
}

TEST_F(LocateTest, AKeyLongerThanTheFieldFindsTheRowItWrote) {
    // A group text can make the key longer than the 250 characters the field
    // holds; the stored row holds the key cut to the field, and the same key
    // must find it again so that rows of one entity fold together.
    const std::string longKey = "ENTIDAD   " + std::string(245, 'G') + "   PENSIÓN";
    // The key has 265 characters: 10, then 245 letters, then 10 more. The stored text keeps the
    // first 250.
    Add(longKey, 123);
    ds.First();
    // The full key cannot be a prefix of a shorter stored text, so even with the partial option it
    // has to be cut to the field size before comparing.
    EXPECT_TRUE(ds.Locate("OBS_ERVA;ENT_PENS", VarArrayOf({longKey, 123.0}), {loPartialKey}));
    // The cut falls among the G letters, before the accented one, so the size in bytes equals the
    // number of characters.
    EXPECT_EQ(ds.FieldByName("OBS_ERVA").AsString().size(), 250u);
}

TEST_F(LocateTest, LookupReadsWithoutMoving) {
    ds.First();
    const TBookmark here = ds.GetBookmark();
    // The row with 900 was added with VAL_SERV 2. Without a match Lookup returns null, and in both
    // cases the cursor stays, as the bookmark shows below.
    EXPECT_EQ(ds.Lookup("OBS_ERVA;ENT_PENS", VarArrayOf({"ENTIDAD   FONDOS   PENSIÓN", 900.0}), "VAL_SERV").AsDouble(),
              2.0);
    EXPECT_TRUE(ds.Lookup("ENT_PENS", Variant(1.0), "VAL_SERV").IsNull());
    EXPECT_EQ(ds.GetBookmark(), here);
}

// The index search and a plain scan must agree on every key, with and
// without the partial-key option.
TEST(LocateAgreement, IndexSearchFindsTheSameRowAsAScan) {
    TClientDataSet indexed("A", {{"g", ftString, 6}, {"n", ftInteger}, {"id", ftInteger}});
    TClientDataSet plain("B", {{"g", ftString, 6}, {"n", ftInteger}, {"id", ftInteger}});
    indexed.SetIndexFieldNames("g;n");
    std::mt19937 rng(11);
    // Some groups begin with another one, as ABC and ABD do with AB, so an exact and a partial
    // search for AB can give different rows.
    const char* groups[] = {"AB", "ABC", "ABD", "B", "BA", "C"};
    for (int i = 0; i < 400; ++i) {
        const std::string g = groups[rng() % 6];
        const int n = static_cast<int>(rng() % 20);
        // Both sets receive the same rows in the same order, so a difference in the results can
        // come just from the way of searching.
        for (TClientDataSet* d : {&indexed, &plain}) {
            d->Append();
            d->FieldByName("g").SetAsString(g);
            d->FieldByName("n").SetAsInteger(n);
            d->FieldByName("id").SetAsInteger(i);
            d->Post();
        }
    }
    // The scan finds the first match in insertion order; compare what was
    // found (group and number), and for the indexed set that it is the first
    // match in index order.
    const char* prefixes[] = {"A", "AB", "ABC", "B", "BA", "C", "Z", ""};
    for (const char* p : prefixes) {
        // Stored numbers go from 0 to 19, so 20 is a miss for every text.
        for (int n = 0; n < 21; ++n) {
            for (bool partial : {false, true}) {
                SCOPED_TRACE(std::string(p) + " " + std::to_string(n) + (partial ? " partial" : ""));
                TLocateOptions opt = partial ? TLocateOptions{loPartialKey} : TLocateOptions{};
                const bool a = indexed.Locate("g;n", VarArrayOf({p, n}), opt);
                const bool b = plain.Locate("g;n", VarArrayOf({p, n}), opt);
                ASSERT_EQ(a, b);
                if (!a) continue;
                const std::string ga = indexed.FieldByName("g").AsString();
                EXPECT_EQ(indexed.FieldByName("n").AsInteger(), n);
                // With a start position of 0, rfind can match just at the beginning, which makes
                // it a test for a prefix. An exact search must also pass the equality below.
                EXPECT_EQ(ga.rfind(p, 0), 0u);
                if (!partial) {
                    EXPECT_EQ(ga, p);
                }
                // Nothing before it in the index order matches.
                const int at = indexed.RecNo();
                // The check walks from the first row and applies the matching rule by hand.
                // Calling Locate again would repeat a mistake of the index search and not show it.
                for (indexed.First(); indexed.RecNo() < at; indexed.Next()) {
                    const std::string g = indexed.FieldByName("g").AsString();
                    const bool match = (partial ? g.rfind(p, 0) == 0 : g == p) &&
                                       indexed.FieldByName("n").AsInteger() == n;
                    ASSERT_FALSE(match) << "an earlier row matches: " << g;
                }
            }
        }
    }
}

}  // namespace
