/*
 * Turns decoded query parameters and the Prefer and Accept headers into the structures the SQL
 * builders consume. parseReadQuery walks the pairs once: select, order, limit, offset, on_conflict
 * and columns have their own parsers, and any other key is a filter on a column of that name.
 * Every column, alias and conflict name passes isPlainName first. Failures come back as Parsed
 * values with a quoted message and details, not as exceptions. Prefer and Accept parsing never
 * fail and ignore what they do not know.
 */
#include "rest_query.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "http_text.h"

namespace local_backend::rest {
namespace {

// There is always at least one piece: "" gives [""] and "a,,b" gives "a", "", "b". Empty items
// therefore reach the callers, which reject them through isPlainName.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(sep, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// A column reference as the query language allows it: letters, digits, '_' and '$', not starting
// with a digit. Anything else (quotes, dots, arrows, casts) is refused up front; the schema check
// that follows only ever sees plain names.
bool isPlainName(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    // Bytes at or above 0x80 are accepted, so UTF-8 names pass. The casts to unsigned char keep
    // negative char values away from the <cctype> functions.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
  });
}

std::optional<FilterOp> opFromName(std::string_view name) {
  static const std::pair<std::string_view, FilterOp> kOps[] = {
      {"eq", FilterOp::eq},     {"neq", FilterOp::neq},     {"gt", FilterOp::gt},
      {"gte", FilterOp::gte},   {"lt", FilterOp::lt},       {"lte", FilterOp::lte},
      {"like", FilterOp::like}, {"ilike", FilterOp::ilike}, {"is", FilterOp::is},
      {"in", FilterOp::in},     {"cs", FilterOp::cs},       {"cd", FilterOp::cd},
      {"ov", FilterOp::ov}};
  // Names match exactly and in lowercase only, so "EQ" is an unknown operator.
  for (const auto& [n, op] : kOps) {
    if (n == name) return op;
  }
  return std::nullopt;
}

}  // namespace

Parsed<std::vector<std::string>> parseInList(std::string_view text) {
  using Result = Parsed<std::vector<std::string>>;
  const std::string shown = "in." + std::string(text);
  // The error echoes the filter as "in.(...)" because only the text after the operator arrives
  // here.
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') {
    return Result::failure("\"failed to parse filter (" + shown + ")\"",
                           "a list must be written as (a,b,c)");
  }
  const std::string_view body = text.substr(1, text.size() - 2);
  std::vector<std::string> items;
  // "()" yields an empty list rather than one empty element.
  if (body.empty()) return Result{items, {}};
  std::size_t i = 0;
  // A plain element runs to the next ','; parentheses must be quoted.
  const auto plain = [&](std::size_t from, std::string& item) -> bool {
    std::size_t j = from;
    while (j < body.size() && body[j] != ',') {
      if (body[j] == ')' || body[j] == '(') return false;
      item += body[j++];
    }
    i = j;
    return true;
  };
  while (true) {
    std::string item;
    const std::size_t start = i;
    bool quotedOk = false;
    // Inside quotes a backslash takes the next character literally, so ("a,b",c) gives "a,b" and
    // "c", and "x\"y" keeps its inner quote.
    if (i < body.size() && body[i] == '"') {
      std::size_t j = i + 1;
      bool closed = false;
      while (j < body.size()) {
        const char c = body[j];
        if (c == '\\' && j + 1 < body.size()) {
          item += body[j + 1];
          j += 2;
        } else if (c == '"') {
          closed = true;
          ++j;
          break;
        } else {
          item += c;
          ++j;
        }
      }
      // A quoted element counts only when closed and followed by ',' or the end. Otherwise the
      // element is re-read as plain text with its quotes kept, so "ab"c gives the five characters
      // "ab"c.
      quotedOk = closed && (j >= body.size() || body[j] == ',');
      if (quotedOk) i = j;
    }
    if (!quotedOk) {
      // Not a well-formed quoted element (or no quote at all): the text as it stands.
      item.clear();
      if (!plain(start, item)) {
        return Result::failure("\"failed to parse filter (" + shown + ")\"",
                               "unexpected parenthesis; quote elements that hold one");
      }
    }
    items.push_back(std::move(item));
    if (i >= body.size()) break;
    // A trailing comma leaves one more empty element: "(a,)" gives "a" and "".
    ++i;  // the ','
  }
  return Result{items, {}};
}

Parsed<Filter> parseFilter(const std::string& column, std::string_view text) {
  using Result = Parsed<Filter>;
  const std::string shown(text);
  const auto fail = [&](std::string details) {
    return Result::failure("\"failed to parse filter (" + shown + ")\"", std::move(details));
  };
  if (!isPlainName(column)) {
    return Result::failure("\"failed to parse filter (" + shown + ")\"",
                           "unsupported column reference \"" + column + "\"");
  }
  Filter filter;
  filter.column = column;
  std::string_view rest = text;
  // "not.eq.5" gives a negated eq with value "5". Only the first dot after the operator splits, so
  // "eq.a.b" compares against "a.b".
  if (rest.starts_with("not.")) {
    filter.negated = true;
    rest.remove_prefix(4);
  }
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return fail("expected an operator followed by '.'");
  const auto op = opFromName(rest.substr(0, dot));
  if (!op) return fail("unknown operator \"" + std::string(rest.substr(0, dot)) + "\"");
  filter.op = *op;
  const std::string_view value = rest.substr(dot + 1);
  switch (filter.op) {
    case FilterOp::is: {
      // The value is compared in lowercase, so "is.NULL" and "is.null" both mean null.
      const std::string v = lowerAscii(value);
      if (v == "null") {
        filter.isValue = IsValue::null;
      } else if (v == "true") {
        filter.isValue = IsValue::trueValue;
      } else if (v == "false") {
        filter.isValue = IsValue::falseValue;
      } else if (v == "unknown") {
        filter.isValue = IsValue::unknown;
      } else {
        return fail("is. takes null, true, false or unknown");
      }
      break;
    }
    case FilterOp::in: {
      auto list = parseInList(value);
      if (!list.ok()) return Result::failure(list.error.message, list.error.details);
      filter.list = std::move(*list.value);
      break;
    }
    case FilterOp::like:
    case FilterOp::ilike:
      filter.value = std::string(value);
      // Every '*' becomes the SQL wildcard, so "like.*news*" becomes the pattern "%news%".
      std::replace(filter.value.begin(), filter.value.end(), '*', '%');
      break;
    default:
      filter.value = std::string(value);
      break;
  }
  return Result{filter, {}};
}

Parsed<std::vector<OrderTerm>> parseOrder(std::string_view text) {
  using Result = Parsed<std::vector<OrderTerm>>;
  std::vector<OrderTerm> terms;
  for (const std::string_view rawTerm : split(text, ',')) {
    const std::string_view term = trimBlanks(rawTerm);
    const auto fail = [&](std::string details) {
      return Result::failure("\"failed to parse order (" + std::string(text) + ")\"",
                             std::move(details));
    };
    const auto pieces = split(term, '.');
    // A term is column[.asc|.desc][.nullsfirst|.nullslast], such as "created_at.desc.nullslast". A
    // direction after a nulls order, or either one given twice, fails: "a.nullsfirst.desc" and
    // "a.asc.desc" are both refused.
    if (!isPlainName(pieces[0]))
      return fail("expected a column name in \"" + std::string(term) + "\"");
    OrderTerm out;
    out.column = std::string(pieces[0]);
    bool sawDirection = false;
    bool sawNulls = false;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      const std::string_view m = pieces[i];
      if ((m == "asc" || m == "desc") && !sawDirection && !sawNulls) {
        out.descending = m == "desc";
        sawDirection = true;
      } else if ((m == "nullsfirst" || m == "nullslast") && !sawNulls) {
        out.nulls = m == "nullsfirst" ? NullsOrder::first : NullsOrder::last;
        sawNulls = true;
      } else {
        return fail("unexpected \"" + std::string(m) + "\" expecting \"asc\", \"desc\", " +
                    "\"nullsfirst\" or \"nullslast\"");
      }
    }
    terms.push_back(std::move(out));
  }
  return Result{terms, {}};
}

Parsed<std::vector<SelectItem>> parseSelect(std::string_view text) {
  using Result = Parsed<std::vector<SelectItem>>;
  std::vector<SelectItem> items;
  for (const std::string_view rawItem : split(text, ',')) {
    const std::string_view item = trimBlanks(rawItem);
    const auto fail = [&](std::string details) {
      return Result::failure("\"failed to parse select parameter (" + std::string(text) + ")\"",
                             std::move(details));
    };
    // "*" skips the name check and is stored with an empty alias.
    if (item == "*") {
      items.push_back({"*", ""});
      continue;
    }
    SelectItem out;
    // The alias comes before the colon: "headline:title" reads column title under the name
    // headline.
    const std::size_t colon = item.find(':');
    if (colon != std::string_view::npos) {
      out.alias = std::string(trimBlanks(item.substr(0, colon)));
      out.column = std::string(trimBlanks(item.substr(colon + 1)));
      if (!isPlainName(out.alias)) return fail("unsupported alias \"" + out.alias + "\"");
    } else {
      out.column = std::string(item);
    }
    if (!isPlainName(out.column)) {
      return fail("unsupported select item \"" + std::string(item) + "\"");
    }
    items.push_back(std::move(out));
  }
  return Result{items, {}};
}

std::optional<long long> parseCount(std::string_view text) {
  // At most 18 digits, so the largest accepted value, 999999999999999999, stays below the long
  // long maximum of about 9.2e18 and the loop cannot overflow. Signs, blanks and empty text are
  // refused.
  if (text.empty() || text.size() > 18) return std::nullopt;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

Parsed<ReadQuery> parseReadQuery(const std::multimap<std::string, std::string>& query) {
  using Result = Parsed<ReadQuery>;
  ReadQuery out;
  // A multimap visits keys in sorted order and equal keys in insertion order. A repeated select,
  // order, limit, offset, on_conflict or columns keeps the last value; each repeated filter key
  // adds another filter.
  for (const auto& [key, value] : query) {
    if (key == "select") {
      auto select = parseSelect(value);
      if (!select.ok()) return Result::failure(select.error.message, select.error.details);
      out.select = std::move(*select.value);
    } else if (key == "order") {
      auto order = parseOrder(value);
      if (!order.ok()) return Result::failure(order.error.message, order.error.details);
      out.order = std::move(*order.value);
    } else if (key == "limit" || key == "offset") {
      const auto n = parseCount(value);
      if (!n) {
        return Result::failure("\"failed to parse " + key + " parameter (" + value + ")\"",
                               "expected a non-negative integer");
      }
      (key == "limit" ? out.limit : out.offset) = *n;
    } else if (key == "on_conflict" || key == "columns") {
      std::vector<std::string> names;
      for (const std::string_view name : split(value, ',')) {
        std::string_view n = trimBlanks(name);
        // Clients quote the names of "columns" ("id","title"); the quotes are not part of them.
        if (n.size() >= 2 && n.front() == '"' && n.back() == '"') n = n.substr(1, n.size() - 2);
        // After the quotes are stripped, "\"id\",\"title\"" yields id and title; an empty piece
        // such as "a,,b" fails here.
        if (!isPlainName(n)) {
          return Result::failure("\"failed to parse " + key + " parameter (" + value + ")\"",
                                 "expected a list of column names");
        }
        names.emplace_back(n);
      }
      (key == "on_conflict" ? out.onConflict : out.columns) = std::move(names);
    } else {
      auto filter = parseFilter(key, value);
      if (!filter.ok()) return Result::failure(filter.error.message, filter.error.details);
      out.filters.push_back(std::move(*filter.value));
    }
  }
  return Result{out, {}};
}

Preferences parsePrefer(std::string_view header) {
  Preferences prefs;
  for (const std::string_view raw : split(header, ',')) {
    // Tokens are trimmed and compared in lowercase, and unknown ones are ignored. When two tokens
    // set the same preference, the later one wins.
    const std::string token = lowerAscii(trimBlanks(raw));
    if (token == "return=minimal") {
      prefs.returning = ReturnPreference::minimal;
    } else if (token == "return=representation") {
      prefs.returning = ReturnPreference::representation;
    } else if (token == "return=headers-only") {
      prefs.returning = ReturnPreference::headersOnly;
    } else if (token == "resolution=merge-duplicates") {
      prefs.resolution = Resolution::mergeDuplicates;
    } else if (token == "resolution=ignore-duplicates") {
      prefs.resolution = Resolution::ignoreDuplicates;
    } else if (token == "count=exact") {
      prefs.count = CountPreference::exact;
    } else if (token == "count=planned") {
      prefs.count = CountPreference::planned;
    } else if (token == "count=estimated") {
      prefs.count = CountPreference::estimated;
    } else if (token == "missing=default") {
      prefs.missingDefault = true;
    }
  }
  return prefs;
}

bool wantsSingleObject(std::string_view accept) {
  for (const std::string_view raw : split(accept, ',')) {
    std::string_view type = trimBlanks(raw);
    // Media-type parameters are dropped, so "application/vnd.pgrst.object+json; charset=utf-8"
    // still asks for one object.
    type = trimBlanks(type.substr(0, type.find(';')));
    if (lowerAscii(type) == "application/vnd.pgrst.object+json" ||
        lowerAscii(type) == "application/vnd.pgrst.object") {
      return true;
    }
  }
  return false;
}

}  // namespace local_backend::rest
