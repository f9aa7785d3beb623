// The stored rows of a telemetry stream: lists of doubles of any length,
// kept one after another in blocks of 8,192 values instead of one heap list
// per row, so that adding a row allocates nothing of its own and dropping the
// rows frees a few blocks.
//
// While every row has the same length (what every importer adds), row r lies
// at a place its index gives. A row of another length, removing a row or
// reordering the rows makes a place list that says where each row lies; from
// then on rows are appended wherever the last block has room, and removing
// or reordering changes only the place list (a removed row's values stay
// unused in their block until the rows are cleared).
//
// A plain value type: copies hold their own blocks. No lock; one thread at a
// time, as the stream that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Kinetra {

class RowBlocks {
public:
    RowBlocks() = default;
    RowBlocks(const RowBlocks& other);
    RowBlocks& operator=(const RowBlocks& other);
    // A moved-from value holds no rows.
    RowBlocks(RowBlocks&& other) noexcept { *this = std::move(other); }
    RowBlocks& operator=(RowBlocks&& other) noexcept;

    size_t size() const { return rows_; }
    bool empty() const { return rows_ == 0; }

    // Appends a row of `count` values copied from `values`.
    void Append(const double* values, size_t count) {
        if (placed_ || count != width_ || count == 0) {
            AppendOther(values, count);
            return;
        }
        const size_t block = rows_ >> shift_;
        if (block == blocks_.size())
            AddBlock(width_ << shift_);
        Block& to = blocks_[block];
        const size_t at = (rows_ & RowMask()) * width_;
        for (size_t i = 0; i < count; ++i)
            to.values[at + i] = values[i];
        to.used = at + count;
        ++rows_;
    }
    // Appends `rows` rows of `count` values each, row r copied from
    // values + r * count: the same as Append for each in turn.
    void AppendRows(const double* values, size_t rows, size_t count);
    // The number of values of a row (the caller keeps row below size()).
    size_t Width(size_t row) const { return placed_ ? places_[row].width : width_; }
    // The values of a row (the caller keeps row below size(); null for a row
    // without values).
    const double* Row(size_t row) const {
        if (placed_) {
            const Place& place = places_[row];
            return place.width == 0 ? nullptr : blocks_[place.block].values.get() + place.offset;
        }
        return blocks_[row >> shift_].values.get() + (row & RowMask()) * width_;
    }
    double* MutableRow(size_t row) { return const_cast<double*>(Row(row)); }

    // Room for `rows` rows in the place list, once there is one.
    void Reserve(size_t rows) { reserved_ = rows; }
    // Removes every row and frees the blocks.
    void Clear();
    // Removes one row (the caller keeps row below size()); later rows move
    // up.
    void Erase(size_t row);
    void PopBack();
    // Puts the rows in the order of `order`: row i becomes the row that was
    // at order[i]. `order` holds each row index once.
    void Reorder(const std::vector<size_t>& order);

private:
    // Values per block; a longer row gets a block of its own length.
    static constexpr size_t kBlockValues = 8192;

    struct Block {
        std::unique_ptr<double[]> values;
        size_t capacity = 0;
        size_t used = 0;  // values up to the end of the last row written
    };
    struct Place {
        uint32_t block;
        uint32_t offset;  // first value in the block
        uint32_t width;
    };

    // While the rows have one length, each block holds 2^shift_ rows: the
    // most that fit in kBlockValues values, at least one.
    size_t RowMask() const { return (size_t(1) << shift_) - 1; }
    void AddBlock(size_t capacity);
    // Makes the place list of rows that have one length.
    void MakePlaces();
    // Appends the first row, or a row of another length than the rows
    // before it, or any row once there is a place list.
    void AppendOther(const double* values, size_t count);

    std::vector<Block> blocks_;
    size_t rows_ = 0;
    size_t width_ = 0;  // the length of every row while there is no place list
    unsigned shift_ = 0;
    bool placed_ = false;  // whether the place list says where the rows lie
    std::vector<Place> places_;
    size_t reserved_ = 0;
};

}  // namespace Kinetra
