#pragma once
// The link between a dataset and what shows it (grids, edits, labels).
// OnDataChange runs when the dataset opens, closes, scrolls, posts, cancels,
// deletes, is emptied, or a field of the current row is written (the field
// comes along, null otherwise); OnStateChange when its state changes.
// Controls add their own listeners with AddListener, so that several can
// follow one source, and remove them with RemoveListener (or by destroying
// the source). A dataset and its sources may be destroyed in either order.
#include <functional>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"

namespace data {

class TDataSource {
public:
    explicit TDataSource(std::string name = "", TDataSet* dataSet = nullptr);
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;
    ~TDataSource();

    std::string Name;
    // While off, nothing is passed on.
    bool Enabled = true;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    TDataSetState State() const { return dataSet_ ? dataSet_->State() : dsInactive; }

    std::function<void(TDataSource& sender, TField* field)> OnDataChange;
    std::function<void(TDataSource& sender)> OnStateChange;

    using Listener = std::function<void(TDataEvent event, TField* field)>;
    // Every event of the dataset, also the set of a new dataset (as a
    // LayoutChange followed by a DataSetChange). Returns an id for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int id);

private:
    friend class TDataSet;
    void Notify(TDataEvent event, TField* field);

    TDataSet* dataSet_ = nullptr;
    struct Entry {
        int Id;
        Listener Fn;
    };
    std::vector<Entry> listeners_;
    int nextId_ = 1;
};

}  // namespace data
