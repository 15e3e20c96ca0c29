// Data sources: what they hear from their dataset, several listeners, and
// either side going away first.
#include <gtest/gtest.h>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

using namespace data;

namespace {

// Checks which notifications a data source passes on from its dataset, and what happens when
// either object is destroyed first. A dataset reports its changes to the source, which calls its
// two handlers and any added listeners. This recorder counts the handler calls and keeps the field
// passed with each data change, so tests can compare counts before and after an action.
struct Recorder {
    int dataChanges = 0;
    int stateChanges = 0;
    std::vector<TField*> fields;
    // The handlers hold this recorder's address, so a copy made after attaching would not see
    // later counts.
    void Attach(TDataSource& src) {
        src.OnDataChange = [this](TDataSource&, TField* f) {
            ++dataChanges;
            fields.push_back(f);
        };
        src.OnStateChange = [this](TDataSource&) { ++stateChanges; };
    }
};

TEST(DataSource, OnDataChangeOnOpenCloseScrollAndPost) {
    TClientDataSet cds("CdsX", {{"a", ftInteger}});
    TDataSource src("DtsX", &cds);
    Recorder rec;
    rec.Attach(src);
    auto add = [&](int v) {
        cds.Append();
        cds.FieldByName("a").SetAsInteger(v);
        cds.Post();
    };
    // The steps share one dataset and depend on their order. The second append leaves the cursor
    // on the last row, so the first First moves and is heard, while the repeat moves nothing and
    // stays silent.
    struct Step {
        const char* what;
        std::function<void()> act;
        int dataChanges;
        int stateChanges;
    } steps[] = {
        {"append, write, post", [&] { add(1); }, 3, 2},  // insert, field write, post
        {"append another", [&] { add(2); }, 3, 2},
        {"scroll", [&] { cds.First(); }, 1, 0},
        {"scroll at the first row again", [&] { cds.First(); }, 0, 0},
        {"close", [&] { cds.Close(); }, 1, 1},
        {"open", [&] { cds.Open(); }, 1, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // Counts keep growing over the steps, so each step is judged by its difference from here.
        const int d0 = rec.dataChanges, s0 = rec.stateChanges;
        s.act();
        EXPECT_EQ(rec.dataChanges - d0, s.dataChanges);
        EXPECT_EQ(rec.stateChanges - s0, s.stateChanges);
    }
    cds.Append();
    // Append has already reported a change of its own; clearing it leaves only the field write.
    rec.fields.clear();
    cds.FieldByName("a").SetAsInteger(3);
    ASSERT_EQ(rec.fields.size(), 1u);
    EXPECT_EQ(rec.fields[0], &cds.FieldByName("a")) << "a field write names the field";
}

TEST(DataSource, DisabledControlsHearOneChangeAtTheEnd) {
    TClientDataSet cds("CdsX", {{"a", ftInteger}});
    TDataSource src("DtsX", &cds);
    Recorder rec;
    rec.Attach(src);
    cds.DisableControls();
    // Disabling nests: two calls here need two EnableControls calls before anything is heard.
    cds.DisableControls();
    // With controls enabled, ten such rows would give 30 data changes and 20 state changes, going
    // by the counts in the test above. Here they shrink to one of each.
    for (int i = 0; i < 10; ++i) {
        cds.Append();
        cds.FieldByName("a").SetAsInteger(i);
        cds.Post();
    }
    cds.EnableControls();
    EXPECT_EQ(rec.dataChanges, 0) << "still disabled once";
    EXPECT_TRUE(cds.ControlsDisabled());
    cds.EnableControls();
    EXPECT_EQ(rec.dataChanges, 1);
    EXPECT_EQ(rec.stateChanges, 1);
}

TEST(DataSource, SeveralListenersFollowOneSource) {
    TClientDataSet cds("CdsX", {{"a", ftInteger}});
    TDataSource src("DtsX", &cds);
    std::vector<TDataEvent> first, second;
    const int id1 = src.AddListener([&](TDataEvent e, TField*) { first.push_back(e); });
    src.AddListener([&](TDataEvent e, TField*) { second.push_back(e); });
    cds.Close();
    EXPECT_EQ(first, (std::vector<TDataEvent>{TDataEvent::LayoutChange, TDataEvent::UpdateState,
                                              TDataEvent::DataSetChange}));
    EXPECT_EQ(second, first);
    src.RemoveListener(id1);
    cds.Open();
    // The removed listener stays at the three events from Close, while the other gets three more
    // from Open.
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(second.size(), 6u);
    // A disabled source passes nothing on, so the second list stays at six.
    src.Enabled = false;
    cds.Close();
    EXPECT_EQ(second.size(), 6u);
}

TEST(DataSource, EitherSideMayGoFirst) {
    auto cds = std::make_unique<TClientDataSet>("CdsX", std::initializer_list<TFieldDef>{{"a", ftInteger}});
    {
        TDataSource gone("Dts1", cds.get());
    }  // a destroyed source no longer hears
    // Closing sends events, which must no longer reach the source destroyed above.
    cds->Close();
    TDataSource src("Dts2", cds.get());
    EXPECT_EQ(src.State(), dsInactive);
    // Destroying the dataset must clear the source's pointer to it; State then answers inactive
    // without a dataset to ask.
    cds.reset();
    EXPECT_EQ(src.DataSet(), nullptr);
    EXPECT_EQ(src.State(), dsInactive);
    TClientDataSet other("CdsY", {{"b", ftInteger}});
    int changes = 0;
    src.OnDataChange = [&](TDataSource&, TField*) { ++changes; };
    // The new dataset is already open, since it was constructed with field definitions, so the
    // source goes straight to browse.
    src.SetDataSet(&other);
    EXPECT_EQ(changes, 1) << "a new dataset is announced";
    EXPECT_EQ(src.State(), dsBrowse);
}

}  // namespace
