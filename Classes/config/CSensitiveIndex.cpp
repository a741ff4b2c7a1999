#include "config/CSensitiveIndex.h"

#include <algorithm>
#include <map>

namespace {
constexpr uint32_t kNone = 0;  // node 0 is the root, so it is never anyone's child
}

void CSensitiveIndex::build(std::string_view list) {
    // Words that stand between two commas: every field but the first and the last.
    std::vector<std::string_view> words;
    size_t start = list.find(',');
    while (start != std::string_view::npos) {
        size_t end = list.find(',', start + 1);
        if (end == std::string_view::npos) break;
        std::string_view w = list.substr(start + 1, end - start - 1);
        // A word holding a removed character can never match a cleaned text.
        bool usable = !w.empty() && std::none_of(w.begin(), w.end(), [](char c) {
            return isRemoved(static_cast<unsigned char>(c));
        });
        if (usable) words.push_back(w);
        start = end;
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    m_words = words.size();

    // Build the trie from the sorted words breadth-first so each node's edges are contiguous.
    // A node is a range [lo, hi) of words sharing a prefix of length depth.
    struct Range {
        uint32_t lo, hi, depth;
    };
    m_first.clear();
    m_edgeByte.clear();
    m_edgeChild.clear();
    m_terminal.clear();
    std::fill(std::begin(m_rootChild), std::end(m_rootChild), kNone);

    std::vector<Range> nodes{{0, static_cast<uint32_t>(words.size()), 0}};
    m_terminal.push_back(0);
    for (size_t n = 0; n < nodes.size(); ++n) {
        Range r = nodes[n];
        m_first.push_back(static_cast<uint32_t>(m_edgeByte.size()));
        uint32_t i = r.lo;
        // Sorted order puts the word that ends here first.
        if (i < r.hi && words[i].size() == r.depth) ++i;
        while (i < r.hi) {
            uint8_t b = static_cast<uint8_t>(words[i][r.depth]);
            uint32_t j = i;
            while (j < r.hi && static_cast<uint8_t>(words[j][r.depth]) == b)
                ++j;
            uint32_t childId = static_cast<uint32_t>(nodes.size());
            nodes.push_back({i, j, r.depth + 1});
            m_terminal.push_back(words[i].size() == r.depth + 1 ? 1 : 0);
            m_edgeByte.push_back(b);
            m_edgeChild.push_back(childId);
            if (n == 0) m_rootChild[b] = childId;
            i = j;
        }
    }
    m_first.push_back(static_cast<uint32_t>(m_edgeByte.size()));
    m_first.shrink_to_fit();
    m_edgeByte.shrink_to_fit();
    m_edgeChild.shrink_to_fit();
    m_terminal.shrink_to_fit();
}

uint32_t CSensitiveIndex::child(uint32_t node, uint8_t byte) const {
    if (node == 0) return m_rootChild[byte];
    const uint8_t* lo = m_edgeByte.data() + m_first[node];
    const uint8_t* hi = m_edgeByte.data() + m_first[node + 1];
    // Inner nodes rarely have more than a few edges: a linear scan beats a binary search.
    for (const uint8_t* p = lo; p != hi; ++p) {
        if (*p == byte) return m_edgeChild[static_cast<size_t>(p - m_edgeByte.data())];
        if (*p > byte) break;
    }
    return kNone;
}

bool CSensitiveIndex::contains(std::string_view text) const {
    if (m_words == 0 || text.empty()) return false;

    // Clean and cut into characters as the check defines them: a lead byte takes its following
    // bytes whatever they are (as many as remain), and a byte that cannot start a character
    // is skipped. `bytes` is the characters laid end to end; `boundary[i]` marks where one starts.
    constexpr size_t kStack = 512;
    uint8_t stackBytes[kStack];
    uint8_t stackBoundary[kStack + 1];
    std::vector<uint8_t> heapBytes, heapBoundary;
    uint8_t* bytes = stackBytes;
    uint8_t* boundary = stackBoundary;
    if (text.size() > kStack) {
        heapBytes.resize(text.size());
        heapBoundary.resize(text.size() + 1);
        bytes = heapBytes.data();
        boundary = heapBoundary.data();
    }
    size_t n = 0;
    for (unsigned char c : text)
        if (!isRemoved(c)) bytes[n++] = c;

    size_t len = 0;
    for (size_t i = 0; i < n;) {
        uint8_t c = bytes[i];
        size_t width;
        if (c < 0x80) {
            width = 1;
        } else if ((c & 0xE0) == 0xC0) {
            width = 2;
        } else if ((c & 0xF0) == 0xE0) {
            width = 3;
        } else if ((c & 0xF8) == 0xF0) {
            width = 4;
        } else {
            ++i;  // stray continuation byte or 0xF8 and above
            continue;
        }
        width = std::min(width, n - i);
        boundary[len] = 1;
        for (size_t k = 0; k < width; ++k) {
            if (k) boundary[len] = 0;
            bytes[len++] = bytes[i + k];
        }
        i += width;
    }
    boundary[len] = 1;

    for (size_t s = 0; s < len; ++s) {
        if (!boundary[s]) continue;
        uint32_t node = 0;
        for (size_t p = s; p < len; ++p) {
            node = child(node, bytes[p]);
            if (node == kNone) break;
            if (m_terminal[node] && boundary[p + 1]) return true;
        }
    }
    return false;
}

size_t CSensitiveIndex::memoryBytes() const {
    return sizeof(*this) + m_first.capacity() * sizeof(uint32_t) + m_edgeByte.capacity() +
           m_edgeChild.capacity() * sizeof(uint32_t) + m_terminal.capacity();
}
