#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine::ui {

// The one bundled font at every size it is asked for (and with outlines), opened on first use.
// When the font cannot be opened, text still has a size by a fixed rule (ASCII advance half
// the font size, other characters the full size, line height 1.25 times the size) and draws
// nothing; that is logged once.
class FontLibrary {
  public:
    static FontLibrary& instance();
    ~FontLibrary();

    bool available();
    TTF_Font* font(int size, int outline = 0);
    int width(const std::string& line, int size);
    int lineHeight(int size);
    // The font's path (tests check which file the metrics come from).
    const std::string& path() const { return m_path; }

  private:
    FontLibrary();
    std::string m_path;
    bool m_tried = false;
    bool m_ok = false;
    std::map<std::pair<int, int>, TTF_Font*> m_fonts;
};

}  // namespace engine::ui
