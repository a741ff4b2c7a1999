#pragma once

#include <memory>
#include <string>

#include "net/IWriteShaper.h"

namespace tolvsrv {

// The cuts tests ask for on one connection: "bytewise", "header_then_body" or "coalesce",
// with a pause of gapMs between the writes.
class CSplitShaper : public IWriteShaper {
  public:
    // Null for any other mode: the connection writes normally again.
    static std::unique_ptr<IWriteShaper> make(const std::string& mode, int gapMs);

    bool coalesce() const override { return m_mode == Mode::kCoalesce; }
    size_t piece(size_t offset, size_t left) const override;
    std::chrono::milliseconds gap() const override { return m_gap; }

  private:
    enum class Mode { kBytewise, kHeaderThenBody, kCoalesce };
    CSplitShaper(Mode mode, int gapMs) : m_mode(mode), m_gap(gapMs < 0 ? 0 : gapMs) {}

    Mode m_mode;
    std::chrono::milliseconds m_gap;
};

}  // namespace tolvsrv
