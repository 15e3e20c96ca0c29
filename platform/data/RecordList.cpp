/*
 * Keeps row pointers in order, split into blocks of at most 512, and converts between a position
 * and a row. Insert, Erase, Clear and Assign change the blocks and mark the start positions stale;
 * the next lookup that needs them calls Rebuild. Each Record points back to its Block, which lets
 * PositionOf search one block only. Records are not owned or freed here, but Clear and Assign
 * write to those still listed, so they must outlive their place in the list.
 */
#include "platform/data/RecordList.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"

namespace data::detail {

void RecordList::Rebuild() const {
    // Several changes in a row without a lookup cost one rebuild.
    if (!dirty_) return;
    starts_.resize(blocks_.size());
    size_t pos = 0;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        starts_[b] = pos;
        blocks_[b]->Index = b;
        pos += blocks_[b]->Items.size();
    }
    dirty_ = false;
}

// Needs pos below size_, which the callers check. With starts 0 and 256, position 300 finds the
// second block and offset 44. No empty block is kept, so the starts strictly increase.
size_t RecordList::BlockOf(size_t pos, size_t& offset) const {
    Rebuild();
    auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
    size_t b = static_cast<size_t>(it - starts_.begin()) - 1;
    offset = pos - starts_[b];
    return b;
}

Record* RecordList::At(size_t pos) const {
    if (pos >= size_) throw rtl::EListError("List index out of bounds (" + std::to_string(pos) + ")");
    size_t off = 0;
    size_t b = BlockOf(pos, off);
    return blocks_[b]->Items[off];
}

void RecordList::Insert(size_t pos, Record* rec) {
    // A position past the end appends instead of raising, unlike At and Erase.
    if (pos > size_) pos = size_;
    size_t b = 0, off = 0;
    if (blocks_.empty()) {
        blocks_.push_back(std::make_unique<Block>());
    } else if (pos == size_) {
        // Appending goes straight to the last block and needs no rebuild.
        b = blocks_.size() - 1;
        off = blocks_[b]->Items.size();
    } else {
        b = BlockOf(pos, off);
    }
    Block* blk = blocks_[b].get();
    blk->Items.insert(blk->Items.begin() + static_cast<std::ptrdiff_t>(off), rec);
    rec->Owner = blk;
    ++size_;
    if (blk->Items.size() > kMaxBlock) {
        auto second = std::make_unique<Block>();
        // The 513th row splits the block into 256 and 257 rows.
        const size_t half = blk->Items.size() / 2;
        second->Items.assign(blk->Items.begin() + static_cast<std::ptrdiff_t>(half), blk->Items.end());
        blk->Items.resize(half);
        // The moved rows must point to their new block, or PositionOf would search the old one.
        // The pointer stays valid when the unique_ptr is moved below.
        for (Record* r : second->Items) r->Owner = second.get();
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(second));
    }
    dirty_ = true;
}

Record* RecordList::Erase(size_t pos) {
    if (pos >= size_) throw rtl::EListError("List index out of bounds (" + std::to_string(pos) + ")");
    size_t off = 0;
    size_t b = BlockOf(pos, off);
    Block* blk = blocks_[b].get();
    Record* rec = blk->Items[off];
    blk->Items.erase(blk->Items.begin() + static_cast<std::ptrdiff_t>(off));
    rec->Owner = nullptr;
    --size_;
    // An empty block would share its start with the next one, so it is removed.
    if (blk->Items.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    dirty_ = true;
    return rec;
}

size_t RecordList::PositionOf(const Record* rec) const {
    if (!rec || !rec->Owner) throw rtl::EListError("Record not in list");
    Rebuild();
    const Block* blk = rec->Owner;
    auto it = std::find(blk->Items.begin(), blk->Items.end(), rec);
    return starts_[blk->Index] + static_cast<size_t>(it - blk->Items.begin());
}

void RecordList::Clear() {
    for (auto& b : blocks_)
        for (Record* r : b->Items) r->Owner = nullptr;
    blocks_.clear();
    size_ = 0;
    dirty_ = true;
}

void RecordList::Assign(const std::vector<Record*>& order) {
    Clear();
    // Blocks start half full to leave room for inserts: 600 rows become 256, 256 and 88.
    const size_t per = kMaxBlock / 2;
    for (size_t i = 0; i < order.size(); i += per) {
        auto blk = std::make_unique<Block>();
        const size_t end = std::min(order.size(), i + per);
        blk->Items.assign(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(end));
        for (Record* r : blk->Items) r->Owner = blk.get();
        blocks_.push_back(std::move(blk));
    }
    size_ = order.size();
    dirty_ = true;
}

std::vector<Record*> RecordList::ToVector() const {
    std::vector<Record*> out;
    out.reserve(size_);
    for (const auto& b : blocks_) out.insert(out.end(), b->Items.begin(), b->Items.end());
    return out;
}

}  // namespace data::detail
