#pragma once

#include <chrono>
#include <cstddef>

namespace tolvsrv {

// Cuts a connection's writes differently from "each queued frame whole", for tests of the
// peer's frame reader. Test mode installs one on a connection; production connections have
// none.
class IWriteShaper {
  public:
    virtual ~IWriteShaper() = default;
    // Whether everything queued during gap() is gathered into one write.
    virtual bool coalesce() const = 0;
    // How many bytes of a queued frame go in the next write, offset of it being written.
    virtual size_t piece(size_t offset, size_t left) const = 0;
    // The pause after each write.
    virtual std::chrono::milliseconds gap() const = 0;
};

}  // namespace tolvsrv
