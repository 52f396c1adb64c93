/*
 * Formats a local calendar day with a CLDR pattern through ICU's C date-format API, converting the
 * pattern to UTF-16 and the result back to UTF-8. The day comes from the app's local-time
 * conversion and is rebuilt as that day's noon in UTC, which a UTC formatter then writes out, so
 * ICU's zone cannot move it. An ICU failure falls back to formatLocalDate.
 */
#include "app/core/l10n/date_format.h"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

#include "app/core/l10n/language_codes.h"
#include "app/core/utils/date_time.h"

namespace vantrel {

namespace {

// Two passes: the first, with no buffer, only measures the UTF-16 length, and ICU reports an
// overflow status that must be reset before the second pass fills the string. A failed conversion
// gives an empty string rather than a partial one.
std::u16string toUtf16(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  status = U_ZERO_ERROR;
  std::u16string out(static_cast<size_t>(length), u'\0');
  u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()),
                &status);
  return U_SUCCESS(status) ? out : std::u16string();
}

// The same measure-then-fill scheme in the other direction; on failure the result is empty.
std::string toUtf8(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  status = U_ZERO_ERROR;
  std::string out(static_cast<size_t>(length), '\0');
  u_strToUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
  return U_SUCCESS(status) ? out : std::string();
}

}  // namespace

std::string formatLocalDatePattern(engine::WallTime when, std::string_view pattern,
                                   std::string_view code) {
  // The local day is worked out here and handed to ICU as that day's noon in UTC, formatted in
  // UTC: ICU's own idea of the local zone never comes into it.
  const std::tm local = toLocalTm(when);
  // Only year, month and day are carried over, the hour is fixed at 12 and the other fields stay
  // zero. timegm therefore gives that day's noon in UTC seconds; a local 15 December becomes 15
  // December 12:00 UTC.
  std::tm noon{};
  noon.tm_year = local.tm_year;
  noon.tm_mon = local.tm_mon;
  noon.tm_mday = local.tm_mday;
  noon.tm_hour = 12;
  // ICU's UDate is milliseconds since the epoch, held as a double.
  const double millis = static_cast<double>(timegm(&noon)) * 1000.0;

  // The code passes through normalizeLanguageCode, so any code other than Spanish or Ukrainian
  // formats in English.
  const std::string language = normalizeLanguageCode(std::string(code));
  const std::u16string utcZone = u"UTC";
  const std::u16string icuPattern = toUtf16(pattern);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UDateFormat, void (*)(UDateFormat*)> format(
      udat_open(UDAT_PATTERN, UDAT_PATTERN, language.c_str(),
                reinterpret_cast<const UChar*>(utcZone.data()),
                static_cast<int32_t>(utcZone.size()),
                reinterpret_cast<const UChar*>(icuPattern.data()),
                static_cast<int32_t>(icuPattern.size()), &status),
      udat_close);
  // If ICU rejects the pattern or the locale, the plain local-date format is used instead.
  if (U_FAILURE(status) || !format) return formatLocalDate(when);
  // 128 UTF-16 units hold ordinary results. A longer result reports U_BUFFER_OVERFLOW_ERROR with
  // the needed length; the buffer then grows to that length plus one for the terminator, and the
  // date is formatted again.
  std::vector<UChar> buffer(128);
  status = U_ZERO_ERROR;
  int32_t length = udat_format(format.get(), millis, buffer.data(),
                               static_cast<int32_t>(buffer.size()), nullptr, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    buffer.resize(static_cast<size_t>(length) + 1);
    status = U_ZERO_ERROR;
    length = udat_format(format.get(), millis, buffer.data(), static_cast<int32_t>(buffer.size()),
                         nullptr, &status);
  }
  if (U_FAILURE(status)) return formatLocalDate(when);
  // Only the reported length is copied, so no terminator ends up in the string.
  return toUtf8(std::u16string(reinterpret_cast<const char16_t*>(buffer.data()),
                               static_cast<size_t>(length)));
}

}  // namespace vantrel
