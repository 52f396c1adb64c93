/*
 * Trims a headline and glues its last two words together.
 */
#include "app/core/utils/headline_text.h"

#include "app/core/utils/text.h"

namespace vantrel {

std::string formatHeadlineNoWidow(std::string_view text) {
  std::string trimmed = text::trim(text);
  const auto space = trimmed.rfind(' ');
  if (space == std::string::npos) return trimmed;
  // For example, "Rain falls today" becomes "Rain falls" + no-break space + "today".
  return trimmed.substr(0, space) + "\u00A0" + trimmed.substr(space + 1);
}

}  // namespace vantrel
