#pragma once
// Calendar dates written out for people, in the words of the interface language ("EEEE, MMM d"
// gives "Tuesday, Dec 15", "martes, dic 15", "вівторок, груд. 15").

#include <string>
#include <string_view>

#include "engine/loop.h"

namespace vantrel {

// The local calendar day of `when` formatted with a CLDR date pattern in the language of `code`
// ("en", "es", "uk"; anything else formats in English). The local day comes from the app's one
// local-time conversion, so it follows the same zone as every other day comparison.
std::string formatLocalDatePattern(engine::WallTime when, std::string_view pattern,
                                   std::string_view code);

}  // namespace vantrel
