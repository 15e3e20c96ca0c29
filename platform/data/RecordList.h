#pragma once
// The rows of a dataset in their current order, kept in blocks so that
// inserting or removing a row anywhere costs a block's worth of moves, not
// the whole list's, and a row's position is found from the row itself.
// Internal to the dataset layer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Variant.h"

namespace data::detail {

struct Block;

struct Record {
    uint64_t Id = 0;  // unique within the dataset; also the order of creation
    std::vector<rtl::Variant> Values;  // one per field, calculated fields included
    Block* Owner = nullptr;
};

struct Block {
    std::vector<Record*> Items;
    size_t Index = 0;  // position in the list of blocks, valid after a rebuild
};

class RecordList {
public:
    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    Record* At(size_t pos) const;
    void Insert(size_t pos, Record* rec);
    Record* Erase(size_t pos);
    size_t PositionOf(const Record* rec) const;
    void Clear();
    // Replaces the whole order at once (after sorting).
    void Assign(const std::vector<Record*>& order);
    std::vector<Record*> ToVector() const;

private:
    static constexpr size_t kMaxBlock = 512;
    void Rebuild() const;
    size_t BlockOf(size_t pos, size_t& offset) const;

    std::vector<std::unique_ptr<Block>> blocks_;
    mutable std::vector<size_t> starts_;  // first position of each block
    mutable bool dirty_ = true;
    size_t size_ = 0;
};

}  // namespace data::detail
