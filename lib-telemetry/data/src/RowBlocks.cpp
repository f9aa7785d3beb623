#include "kavro/telemetry_data/RowBlocks.h"

#include <algorithm>

namespace Kinetra {

RowBlocks::RowBlocks(const RowBlocks& other)
    : rows_(other.rows_),
      width_(other.width_),
      shift_(other.shift_),
      placed_(other.placed_),
      places_(other.places_),
      reserved_(other.reserved_) {
    blocks_.reserve(other.blocks_.size());
    for (const Block& block : other.blocks_) {
        AddBlock(block.capacity);
        std::copy(block.values.get(), block.values.get() + block.used, blocks_.back().values.get());
        blocks_.back().used = block.used;
    }
}

RowBlocks& RowBlocks::operator=(const RowBlocks& other) {
    if (this != &other) {
        RowBlocks copy(other);
        *this = std::move(copy);
    }
    return *this;
}

RowBlocks& RowBlocks::operator=(RowBlocks&& other) noexcept {
    if (this != &other) {
        blocks_ = std::move(other.blocks_);
        places_ = std::move(other.places_);
        rows_ = other.rows_;
        width_ = other.width_;
        shift_ = other.shift_;
        placed_ = other.placed_;
        reserved_ = other.reserved_;
        other.Clear();
    }
    return *this;
}

void RowBlocks::AddBlock(size_t capacity) {
    Block block;
    block.values.reset(new double[capacity]);
    block.capacity = capacity;
    blocks_.push_back(std::move(block));
}

void RowBlocks::MakePlaces() {
    places_.clear();
    places_.reserve(std::max(reserved_, rows_));
    for (size_t row = 0; row < rows_; ++row) {
        places_.push_back(Place{static_cast<uint32_t>(row >> shift_), static_cast<uint32_t>((row & RowMask()) * width_),
                                static_cast<uint32_t>(width_)});
    }
    placed_ = true;
}

void RowBlocks::AppendOther(const double* values, size_t count) {
    if (!placed_ && rows_ == 0 && count != 0) {
        // The first row sets the length of the rows; blocks of an earlier
        // length go.
        blocks_.clear();
        width_ = count;
        shift_ = 0;
        while ((width_ << (shift_ + 1)) <= kBlockValues) {
            ++shift_;
        }
        Append(values, count);
        return;
    }
    if (!placed_) {
        MakePlaces();
    }
    if (count == 0) {
        places_.push_back(Place{0, 0, 0});
        ++rows_;
        return;
    }
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < count) {
        AddBlock(std::max(kBlockValues, count));
    }
    Block& block = blocks_.back();
    places_.push_back(Place{static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(block.used),
                            static_cast<uint32_t>(count)});
    std::copy(values, values + count, block.values.get() + block.used);
    block.used += count;
    ++rows_;
}

void RowBlocks::AppendRows(const double* values, size_t rows, size_t count) {
    if (rows > 0 && (placed_ || count != width_ || count == 0)) {
        // The first row, or rows placed one by one, go the long way; the
        // rows after a first row may still fill blocks whole.
        Append(values, count);
        values += count;
        --rows;
    }
    if (placed_ || count != width_ || count == 0) {
        for (size_t r = 0; r < rows; ++r, values += count) {
            Append(values, count);
        }
        return;
    }
    while (rows > 0) {
        const size_t block = rows_ >> shift_;
        if (block == blocks_.size()) {
            AddBlock(width_ << shift_);
        }
        const size_t first = rows_ & RowMask();
        const size_t take = std::min(rows, RowMask() + 1 - first);
        Block& to = blocks_[block];
        std::copy(values, values + take * count, to.values.get() + first * width_);
        to.used = (first + take) * width_;
        rows_ += take;
        rows -= take;
        values += take * count;
    }
}

void RowBlocks::Clear() {
    blocks_.clear();
    places_.clear();
    rows_ = 0;
    width_ = 0;
    shift_ = 0;
    placed_ = false;
}

void RowBlocks::Erase(size_t row) {
    if (!placed_) {
        MakePlaces();
    }
    places_.erase(places_.begin() + static_cast<std::ptrdiff_t>(row));
    --rows_;
}

void RowBlocks::PopBack() {
    if (placed_) {
        places_.pop_back();
    }
    --rows_;
}

void RowBlocks::Reorder(const std::vector<size_t>& order) {
    if (!placed_) {
        MakePlaces();
    }
    std::vector<Place> places;
    places.reserve(order.size());
    for (size_t from : order) {
        places.push_back(places_[from]);
    }
    places_.swap(places);
}

}  // namespace Kinetra
