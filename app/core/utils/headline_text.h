#pragma once
#include <string>
#include <string_view>

namespace vantrel {

// Trims the text and joins its last two words with a no-break space, so a headline never ends
// with one word alone on its last line. Text without an ordinary space comes back trimmed.
std::string formatHeadlineNoWidow(std::string_view text);

}  // namespace vantrel
