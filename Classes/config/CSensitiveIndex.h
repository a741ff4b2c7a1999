#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The forbidden-word check, indexed once per word list.
//
// A text contains a listed word when some run of its characters, after dropping ASCII
// punctuation and blanks, is byte for byte a word that stands between two commas in the list.
// The list is turned into a byte trie of those words; a text is then walked from each of its
// character starts for as long as the trie follows it, so a check costs about one short walk
// per character instead of a search of the whole list per substring.
class CSensitiveIndex {
  public:
    // Indexes `list`, a comma-separated word list; only words with a comma on both sides count.
    void build(std::string_view list);

    bool contains(std::string_view text) const;

    size_t wordCount() const { return m_words; }
    size_t memoryBytes() const;

    // The punctuation and blanks that are removed from a text before it is checked.
    static bool isRemoved(unsigned char c) {
        return (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
               (c >= 0x7B && c <= 0x7E);
    }

  private:
    // Compact trie: the edges of node n are m_edgeByte/m_edgeChild[m_first[n] .. m_first[n+1]),
    // sorted by byte. The root's edges are also in a direct table, as nearly every walk starts
    // and ends there.
    std::vector<uint32_t> m_first;
    std::vector<uint8_t> m_edgeByte;
    std::vector<uint32_t> m_edgeChild;
    std::vector<uint8_t> m_terminal;
    uint32_t m_rootChild[256] = {};
    size_t m_words = 0;

    uint32_t child(uint32_t node, uint8_t byte) const;
};
