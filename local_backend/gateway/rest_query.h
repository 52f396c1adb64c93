#pragma once
// The REST query language: select lists, filters, ordering, paging and the Prefer header, parsed
// from already-decoded query parameters into plain values. Nothing here knows the schema; names are
// checked against the live catalogue when the SQL is built.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace local_backend::rest {

// A client mistake in the query string; answered as 400 PGRST100.
struct QueryError {
  std::string message;
  std::string details;
};

template <typename T>
struct Parsed {
  std::optional<T> value;
  QueryError error;
  bool ok() const { return value.has_value(); }
  static Parsed failure(std::string message, std::string details) {
    Parsed p;
    p.error = {std::move(message), std::move(details)};
    return p;
  }
};

enum class FilterOp { eq, neq, gt, gte, lt, lte, like, ilike, is, in, cs, cd, ov };

enum class IsValue { null, trueValue, falseValue, unknown };

struct Filter {
  std::string column;
  FilterOp op = FilterOp::eq;
  bool negated = false;
  std::string value;  // eq…lte, like/ilike (with '*' already turned into '%'), cs/cd/ov
  IsValue isValue = IsValue::null;  // op == is
  std::vector<std::string> list;    // op == in, unquoted elements
};

enum class NullsOrder { unspecified, first, last };

struct OrderTerm {
  std::string column;
  bool descending = false;
  NullsOrder nulls = NullsOrder::unspecified;
};

struct SelectItem {
  std::string column;  // "*" for every column
  std::string alias;   // empty: the column's own name
};

struct ReadQuery {
  std::vector<SelectItem> select;  // empty means "*"
  std::vector<Filter> filters;
  std::vector<OrderTerm> order;
  std::optional<long long> limit;
  std::optional<long long> offset;
  std::vector<std::string> onConflict;
  std::vector<std::string> columns;  // "columns=" restricts which body keys are inserted
};

enum class ReturnPreference { minimal, representation, headersOnly };
enum class Resolution { none, mergeDuplicates, ignoreDuplicates };

enum class CountPreference { exact, planned, estimated };

struct Preferences {
  std::optional<ReturnPreference> returning;  // unset: the method's default
  std::optional<CountPreference> count;       // the total goes into Content-Range
  Resolution resolution = Resolution::none;
  bool missingDefault = false;  // "missing=default": absent keys take the column default
};

// "col=<text>" → a filter; text is e.g. "eq.5", "not.is.null", "in.(a,\"b,c\")", "ov.{x,y}".
Parsed<Filter> parseFilter(const std::string& column, std::string_view text);

// "(a,\"b,c\",d)" → {a, "b,c", d}; quoted elements take \" and \\ escapes. An element that opens
// a quote it does not close properly ("(\"abc)", "(\"ab\"c)") is taken as plain text.
Parsed<std::vector<std::string>> parseInList(std::string_view text);

// "created_at.desc.nullslast,id" → terms in order.
Parsed<std::vector<OrderTerm>> parseOrder(std::string_view text);

// "id,title,alias:categories" or "*".
Parsed<std::vector<SelectItem>> parseSelect(std::string_view text);

// Non-negative decimal integer as used by limit and offset.
std::optional<long long> parseCount(std::string_view text);

// All query parameters at once: the reserved names (select, order, limit, offset, on_conflict,
// columns) and every other name as a filter on that column.
Parsed<ReadQuery> parseReadQuery(const std::multimap<std::string, std::string>& query);

// "return=representation, resolution=merge-duplicates" (tokens separated by commas, blanks
// ignored). Unknown preferences are ignored, as the service does.
Preferences parsePrefer(std::string_view header);

// True when the Accept header asks for a single JSON object instead of an array.
bool wantsSingleObject(std::string_view accept);

}  // namespace local_backend::rest
