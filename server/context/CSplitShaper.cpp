/*
 * Decides how many bytes of a frame go into each write, so that tests can make a client read
 * frames in pieces.
 */
#include "context/CSplitShaper.h"

#include <algorithm>

#include "core/CFrameCutter.h"

namespace tolvsrv {

std::unique_ptr<IWriteShaper> CSplitShaper::make(const std::string& mode, int gapMs) {
    Mode m;
    if (mode == "bytewise") {
        m = Mode::kBytewise;
    } else if (mode == "header_then_body") {
        m = Mode::kHeaderThenBody;
    } else if (mode == "coalesce") {
        m = Mode::kCoalesce;
    } else {
        return nullptr;
    }
    return std::unique_ptr<IWriteShaper>(new CSplitShaper(m, gapMs));
}

// With 10 bytes left, bytewise gives 1; header_then_body cuts only at offset 0, then gives all the
// rest.
size_t CSplitShaper::piece(size_t offset, size_t left) const {
    if (m_mode == Mode::kBytewise) return 1;
    if (m_mode == Mode::kHeaderThenBody && offset == 0)
        return std::min(left, CFrameCutter::kHeader);
    return left;
}

}  // namespace tolvsrv
