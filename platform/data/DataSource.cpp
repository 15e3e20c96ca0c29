/*
 * Relays the events of one dataset to a pair of hooks and a list of listeners. SetDataSet
 * withdraws the source from the old dataset before registering it with the new one, and the
 * destructor withdraws it too.
 */
#include "platform/data/DataSource.h"

#include <algorithm>

namespace data {

TDataSource::TDataSource(std::string name, TDataSet* dataSet) : Name(std::move(name)) { SetDataSet(dataSet); }

TDataSource::~TDataSource() {
    if (dataSet_) dataSet_->DetachSource(this);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_) dataSet_->DetachSource(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AttachSource(this);
    // What shows this source starts over with the new dataset.
    Notify(TDataEvent::LayoutChange, nullptr);
    Notify(TDataEvent::UpdateState, nullptr);
    Notify(TDataEvent::DataSetChange, nullptr);
}

int TDataSource::AddListener(Listener listener) {
    // Ids are not reused, so a stale id passed to RemoveListener matches nothing.
    const int id = nextId_++;
    listeners_.push_back({id, std::move(listener)});
    return id;
}

void TDataSource::RemoveListener(int id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [id](const Entry& e) { return e.Id == id; }),
                     listeners_.end());
}

void TDataSource::Notify(TDataEvent event, TField* field) {
    // Events that arrive while off are dropped, not kept for later.
    if (!Enabled) return;
    // LayoutChange skips both hooks and reaches only the listeners.
    if (event == TDataEvent::UpdateState) {
        if (OnStateChange) OnStateChange(*this);
    } else if (event != TDataEvent::LayoutChange && OnDataChange) {
        OnDataChange(*this, event == TDataEvent::RecordChange ? field : nullptr);
    }
    // A listener may remove itself or others while it runs.
    const std::vector<Entry> copy = listeners_;
    for (const Entry& e : copy) {
        // Looked up by id in the live list; a listener added during this loop waits for the next
        // event.
        const bool stillThere =
            std::any_of(listeners_.begin(), listeners_.end(), [&](const Entry& x) { return x.Id == e.Id; });
        if (stillThere && e.Fn) e.Fn(event, field);
    }
}

}  // namespace data
