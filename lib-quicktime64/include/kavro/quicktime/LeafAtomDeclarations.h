// The operations every leaf atom class overrides, declared in one place.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/quicktime/QuickTimeAtom.h"

namespace SorvexQuickTime64Atom {
namespace detail {
class DumpSink;
}
}  // namespace SorvexQuickTime64Atom

// Inside a class body: Read (the typed form of Base stays visible), Write,
// Print, Cat and Size, public, and the private Dump behind Print and Cat.
#define SX_LEAF_ATOM_OPERATIONS(Base)                                 \
public:                                                               \
    using Base::Read;                                                 \
    uint32_t Read(FileBuffer& buffer) override;                       \
    uint32_t Write(FileBuffer& buffer) override;                      \
    void Print(uint32_t indent) const override;                       \
    void Cat(std::string* text, uint32_t indent) const override;      \
    uint64_t Size() const override;                                   \
                                                                      \
private:                                                              \
    void Dump(::SorvexQuickTime64Atom::detail::DumpSink& sink, uint32_t indent) const; \
                                                                      \
public:
