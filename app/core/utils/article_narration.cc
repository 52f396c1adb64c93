#include "app/core/utils/article_narration.h"

#include <algorithm>
#include <iterator>

#include "app/core/utils/text.h"

namespace vantrel {
namespace {

// What the narration treats as white space: ASCII's, the Unicode space separators, the line and
// paragraph separators, and the byte-order mark.
bool isWhiteSpace(char32_t c) {
  constexpr char32_t kOthers[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,  0xA0,
                                  0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
  if (c >= 0x2000 && c <= 0x200A) return true;
  return std::find(std::begin(kOthers), std::end(kOthers), c) != std::end(kOthers);
}

// Decodes one code point of valid UTF-8 starting at i and moves i past it.
char32_t next(const std::string& s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len && i + k < s.size(); ++k) {
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  i += len;
  return c;
}

}  // namespace

std::string collapseWhitespace(std::string_view input) {
  const std::string s = text::validUtf8(input);
  std::string out;
  out.reserve(s.size());
  bool pendingSpace = false;
  size_t i = 0;
  while (i < s.size()) {
    const size_t start = i;
    const char32_t c = next(s, i);
    if (isWhiteSpace(c)) {
      pendingSpace = true;
      continue;
    }
    if (pendingSpace && !out.empty()) out.push_back(' ');
    pendingSpace = false;
    out.append(s, start, i - start);
  }
  return out;
}

std::string buildArticleNarration(const FeedItem& item, std::string_view language) {
  auto full = item.fullArticleFor(language);
  const std::string chosen = full && !text::isBlank(*full) ? *full : item.descriptionFor(language);
  return collapseWhitespace(chosen);
}

}  // namespace vantrel
