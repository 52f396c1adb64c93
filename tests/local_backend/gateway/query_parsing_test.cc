// Query strings and the REST query language: decoding, filters, lists, ordering, select lists,
// paging and the Prefer / Accept headers.

#include <gtest/gtest.h>

#include "query_string.h"
#include "rest_query.h"

namespace local_backend {
namespace {

using rest::FilterOp;
using rest::IsValue;
using rest::NullsOrder;

// Each case feeds one raw query component to decodeQueryComponent. Every '+' becomes a blank
// before escapes are read, which is why "%2B" survives as a plus. A std::nullopt expectation means
// the whole decode fails. That happens when a '%' lacks two hex digits after it: "%" and "%4" run
// out of text, while "%zz" and "%G1" hold non-hex digits. Hex digits may be upper or lower case.
TEST(QueryDecode, PlusIsBlankThenPercentEscapes) {
  struct Case {
    const char* raw;
    std::optional<std::string> decoded;
  } cases[] = {
      {"a+b", "a b"},
      {"a%2Bb", "a+b"},  // an escaped plus stays a plus
      {"%2B00:00", "+00:00"},
      {"%7B%22Society+%26+Human+Rights%22%7D", "{\"Society & Human Rights\"}"},
      {"%25", "%"},
      {"caf%C3%A9", "caf\xC3\xA9"},
      {"%e2%9c%85", "\xE2\x9C\x85"},  // lower-case hex digits
      {"", ""},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"%zz", std::nullopt},
      {"abc%G1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeQueryComponent(c.raw), c.decoded) << c.raw;
  }
  // decodePathSegment decodes escapes but leaves '+' as a literal plus. So "a+b%20c" becomes "a+b
  // c", where the query decoder would give "a b c".
  EXPECT_EQ(decodePathSegment("a+b%20c"), "a+b c");  // paths keep '+'
}

// The raw text holds five pairs: select, two created_at pairs, a bare "flag" and title. The empty
// piece between "&&" adds no entry, so the size is 5 and not 6. Keys and values are decoded
// separately after splitting, so encoded '&' and '=' cannot split a pair.
TEST(QueryDecode, SplitsPairsAndKeepsRepeatedKeys) {
  const auto q = parseQueryString(
      "select=id%2Ctitle&created_at=gte.2025-01-01T00%3A00%3A00%2B00%3A00&created_at=lt.x&flag&&"
      "title=eq.a%26b%3Dc");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->size(), 5u);
  EXPECT_EQ(q->find("select")->second, "id,title");
  // A repeated key keeps every value, in the order written: the gte bound comes before the lt
  // bound.
  const auto [first, last] = q->equal_range("created_at");
  ASSERT_EQ(std::distance(first, last), 2);
  EXPECT_EQ(first->second, "gte.2025-01-01T00:00:00+00:00");
  EXPECT_EQ(std::next(first)->second, "lt.x");
  // A key with no '=' is stored with an empty value.
  EXPECT_EQ(q->find("flag")->second, "");
  EXPECT_EQ(q->find("title")->second, "eq.a&b=c");  // & and = inside a value survive encoding

  // One bad escape anywhere fails the whole string, even after valid pairs. Keys are decoded too,
  // so "%=1" fails.
  EXPECT_FALSE(parseQueryString("a=1&b=%zz"));
  EXPECT_FALSE(parseQueryString("%=1"));
}

// The word before the first dot picks the FilterOp, and an optional leading "not." sets negated.
// The rest is the value, which may be empty. For like and ilike, '*' in the value becomes '%', so
// "*original*" and "%original%" give the same pattern. Array operators keep their "{...}" literal
// untouched.
TEST(Filters, OperatorsValuesAndNegation) {
  struct Case {
    const char* text;
    FilterOp op;
    bool negated;
    std::string value;
  } cases[] = {
      {"eq.5", FilterOp::eq, false, "5"},
      {"neq.a", FilterOp::neq, false, "a"},
      {"gt.1", FilterOp::gt, false, "1"},
      {"gte.2025-01-01T00:00:00+00:00", FilterOp::gte, false, "2025-01-01T00:00:00+00:00"},
      {"lt.x", FilterOp::lt, false, "x"},
      {"lte.x", FilterOp::lte, false, "x"},
      // Everything after the first "op." is the value, dots and all.
      {"eq.a.b.c", FilterOp::eq, false, "a.b.c"},
      {"eq.", FilterOp::eq, false, ""},
      {"eq.not.x", FilterOp::eq, false, "not.x"},
      {"not.eq.5", FilterOp::eq, true, "5"},
      {"ilike.*original*", FilterOp::ilike, false, "%original%"},
      {"ilike.%original%", FilterOp::ilike, false, "%original%"},
      {"not.like.a*b", FilterOp::like, true, "a%b"},
      {"ov.{a,b}", FilterOp::ov, false, "{a,b}"},
      {"cs.{a}", FilterOp::cs, false, "{a}"},
      {"cd.{a}", FilterOp::cd, false, "{a}"},
  };
  for (const auto& c : cases) {
    const auto f = rest::parseFilter("col", c.text);
    // ASSERT stops at the first failure, so f.value is never dereferenced on an error result.
    // error.details is printed to explain why the parse failed.
    ASSERT_TRUE(f.ok()) << c.text << ": " << f.error.details;
    EXPECT_EQ(f.value->column, "col");
    EXPECT_EQ(f.value->op, c.op) << c.text;
    EXPECT_EQ(f.value->negated, c.negated) << c.text;
    EXPECT_EQ(f.value->value, c.value) << c.text;
  }
}

// The is operator accepts only null, true, false and unknown, and "is.NULL" shows the word is
// matched without regard to case. Each word maps to its own IsValue rather than to a plain value
// string.
TEST(Filters, IsTakesOnlyItsFourWords) {
  struct Case {
    const char* text;
    bool negated;
    IsValue value;
  } cases[] = {
      {"is.null", false, IsValue::null},        {"not.is.null", true, IsValue::null},
      {"is.NULL", false, IsValue::null},        {"is.true", false, IsValue::trueValue},
      {"is.false", false, IsValue::falseValue}, {"is.unknown", false, IsValue::unknown},
  };
  for (const auto& c : cases) {
    const auto f = rest::parseFilter("col", c.text);
    ASSERT_TRUE(f.ok()) << c.text;
    EXPECT_EQ(f.value->op, FilterOp::is);
    EXPECT_EQ(f.value->negated, c.negated) << c.text;
    EXPECT_EQ(f.value->isValue, c.value) << c.text;
  }
  // An unknown word fails. So does a known word with trailing text, as in "is.null;drop", so
  // nothing can ride along after the word.
  EXPECT_FALSE(rest::parseFilter("col", "is.nothing").ok());
  EXPECT_FALSE(rest::parseFilter("col", "is.null;drop").ok());
}

TEST(Filters, RejectsUnknownOperatorsAndOddColumns) {
  // Every malformed filter fails with a message containing "failed to parse filter". The bad texts
  // are an empty text, an operator with no dot, an unknown or upper-case operator, "not." with
  // nothing after it, and a doubled "not.".
  for (const char* text : {"", "eq", "5", "zz.1", "not.", "not.not.eq.1", "EQ.1", "in", "=1"}) {
    const auto f = rest::parseFilter("col", text);
    EXPECT_FALSE(f.ok()) << text;
    EXPECT_NE(f.error.message.find("failed to parse filter"), std::string::npos) << text;
  }
  // The column name is checked even when the filter text is valid. Quotes, dots, JSON arrows,
  // casts, a leading digit, blanks and semicolons are all refused, so only plain identifiers get
  // through parseFilter.
  for (const char* column : {"", "a\"b", "a.b", "a->b", "a::text", "1col", "a b", "a;b"}) {
    EXPECT_FALSE(rest::parseFilter(column, "eq.1").ok()) << column;
  }
  // Underscores and digits after the first character are allowed, and negation combines with is.
  EXPECT_TRUE(rest::parseFilter("audio_url_en", "not.is.null").ok());
}

// An in list is parenthesised and comma-separated. A double-quoted element may hold commas,
// parentheses, and backslash-escaped quotes or backslashes; for example, in.("say \"hi\"",z)
// yields say "hi" and z. Unquoted elements keep their blanks, empty elements count, and "in.()" is
// an empty list.
TEST(Filters, InListsWithQuotedElements) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  } cases[] = {
      {"in.(a,b)", {"a", "b"}},
      {"in.(1)", {"1"}},
      {"in.()", {}},
      {"in.(\"a,b\",c)", {"a,b", "c"}},
      {"in.(\"x)y\")", {"x)y"}},
      {"in.(\"say \\\"hi\\\"\",z)", {"say \"hi\"", "z"}},
      {"in.(\"back\\\\slash\")", {"back\\slash"}},
      {"in.(a,,b)", {"a", "", "b"}},
      {"in.(\"\")", {""}},
      {"in.( a ,b)", {" a ", "b"}},  // blanks are part of unquoted elements
      {"not.in.(a)", {"a"}},
      // A value that merely starts with a quote is sent unquoted by clients: it stays as written.
      {"in.(\"open)", {"\"open"}},
      {"in.(\"a\"b,c)", {"\"a\"b", "c"}},
      {"in.(x,\"open)", {"x", "\"open"}},
  };
  for (const auto& c : cases) {
    const auto f = rest::parseFilter("col", c.text);
    ASSERT_TRUE(f.ok()) << c.text << ": " << f.error.details;
    EXPECT_EQ(f.value->op, FilterOp::in);
    EXPECT_EQ(f.value->list, c.items) << c.text;
  }
  // These are all refused: a list with no parentheses, an unclosed or unopened list, text after
  // the closing parenthesis, and a bare '(' inside an element. "in.(\"open(b)" fails just as
  // "in.(a(b)" does.
  for (const char* bad : {"in.a,b", "in.(a,b", "in.a)", "in.(a)b)", "in.(a(b)", "in.(\"open(b)"}) {
    EXPECT_FALSE(rest::parseFilter("col", bad).ok()) << bad;
  }
}

// This follows a client value end to end. The query string is decoded first, and parseFilter gets
// the decoded text, so '+' is already a blank and %26 an '&' when the ov value is stored.
TEST(Filters, EncodedArrayLiteralArrivesIntactThroughTheQueryString) {
  // The client's overlap filter for one category holding '&' and blanks.
  const auto q = parseQueryString("categories=ov.%7B%22Society+%26+Human+Rights%22%7D");
  ASSERT_TRUE(q);
  const auto f = rest::parseFilter("categories", q->find("categories")->second);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.value->op, FilterOp::ov);
  EXPECT_EQ(f.value->value, "{\"Society & Human Rights\"}");

  // Elements quoted for holding ',', '"' and '\' pass through unchanged: Postgres reads the
  // literal, so the gateway must not unquote or re-split it.
  const auto q2 =
      parseQueryString("tags=ov.%7B%22a%2Cb%22%2C%22say+%5C%22x%5C%22%22%2C%22c%5C%5Cd%22%7D");
  ASSERT_TRUE(q2);
  const auto f2 = rest::parseFilter("tags", q2->find("tags")->second);
  ASSERT_TRUE(f2.ok());
  // The value is the literal exactly as decoded, with its quotes and backslashes intact.
  EXPECT_EQ(f2.value->value, R"({"a,b","say \"x\"","c\\d"})");

  // In a list, a quoted element with an encoded comma stays one element.
  const auto q3 = parseQueryString("id=in.(%22a%2Cb%22%2Cc)");
  ASSERT_TRUE(q3);
  const auto f3 = rest::parseFilter("id", q3->find("id")->second);
  ASSERT_TRUE(f3.ok());
  EXPECT_EQ(f3.value->list, (std::vector<std::string>{"a,b", "c"}));
}

// parseOrder splits on commas. Each item is a column, then an optional asc or desc, then an
// optional nullsfirst or nullslast. An item with neither, like "id", is ascending with nulls
// unspecified.
TEST(Order, SeveralColumnsWithDirectionAndNulls) {
  const auto o = rest::parseOrder("created_at.desc.nullslast,published_at.desc.nullslast,id");
  ASSERT_TRUE(o.ok());
  ASSERT_EQ(o.value->size(), 3u);
  EXPECT_EQ((*o.value)[0].column, "created_at");
  EXPECT_TRUE((*o.value)[0].descending);
  EXPECT_EQ((*o.value)[0].nulls, NullsOrder::last);
  EXPECT_EQ((*o.value)[1].column, "published_at");
  EXPECT_EQ((*o.value)[2].column, "id");
  EXPECT_FALSE((*o.value)[2].descending);
  EXPECT_EQ((*o.value)[2].nulls, NullsOrder::unspecified);

  struct Case {
    const char* text;
    bool ok;
    bool descending;
    NullsOrder nulls;
  } cases[] = {
      {"a", true, false, NullsOrder::unspecified},
      {"a.asc", true, false, NullsOrder::unspecified},
      {"a.desc", true, true, NullsOrder::unspecified},
      {"a.nullsfirst", true, false, NullsOrder::first},
      {"a.asc.nullsfirst", true, false, NullsOrder::first},
      {"a.desc.nullslast", true, true, NullsOrder::last},
      {"a.nullslast.desc", false, false, NullsOrder::unspecified},  // direction comes first
      {"a.desc.desc", false, false, NullsOrder::unspecified},
      {"a.up", false, false, NullsOrder::unspecified},
      {"", false, false, NullsOrder::unspecified},
      {"a,", false, false, NullsOrder::unspecified},
      {"a;drop", false, false, NullsOrder::unspecified},
  };
  // Refused inputs include an empty text, a trailing comma, an unknown word, a repeated direction,
  // a semicolon and nulls placed before the direction. Only the first item is compared, and only
  // when both the expectation and the result are ok. A wrongly accepted case then shows up once,
  // as a mismatched ok().
  for (const auto& c : cases) {
    const auto parsed = rest::parseOrder(c.text);
    EXPECT_EQ(parsed.ok(), c.ok) << c.text;
    if (!c.ok || !parsed.ok()) continue;
    EXPECT_EQ(parsed.value->at(0).descending, c.descending) << c.text;
    EXPECT_EQ(parsed.value->at(0).nulls, c.nulls) << c.text;
  }
}

TEST(Select, ColumnsStarAndAliases) {
  // Blanks after commas are tolerated. In "label:categories", the alias comes before the colon and
  // the column after it.
  const auto s = rest::parseSelect("id, title,label:categories");
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s.value->size(), 3u);
  EXPECT_EQ(s.value->at(1).column, "title");
  EXPECT_EQ(s.value->at(2).column, "categories");
  EXPECT_EQ(s.value->at(2).alias, "label");
  // "*" is kept as a column named "*". The result is read without checking ok(), so this relies on
  // the parse succeeding.
  EXPECT_EQ(rest::parseSelect("*").value->at(0).column, "*");
  // These are refused: empty items, call-like or JSON-arrow syntax, quoted names, casts, and a
  // colon with nothing on one side.
  for (const char* bad : {"", "a,,b", "a(b)", "a->b", "\"a\"", "a::text", "x:", ":y"}) {
    EXPECT_FALSE(rest::parseSelect(bad).ok()) << bad;
  }
}

// parseReadQuery takes select, order, limit, offset and on_conflict as reserved names. Every other
// key becomes a column filter, here audio_url_en and categories, which gives two filters.
// on_conflict is split on commas into a list of column names.
TEST(ReadQuery, ReservedNamesAndFilters) {
  const auto q = parseQueryString(
      "select=id&audio_url_en=not.is.null&categories=ov.%7BWorld%7D&order=created_at.desc&"
      "limit=100&offset=20&on_conflict=id,user_id");
  ASSERT_TRUE(q);
  const auto r = rest::parseReadQuery(*q);
  ASSERT_TRUE(r.ok()) << r.error.message;
  EXPECT_EQ(r.value->select.size(), 1u);
  EXPECT_EQ(r.value->filters.size(), 2u);
  EXPECT_EQ(r.value->order.size(), 1u);
  EXPECT_EQ(r.value->limit, 100);
  EXPECT_EQ(r.value->offset, 20);
  EXPECT_EQ(r.value->onConflict, (std::vector<std::string>{"id", "user_id"}));

  // limit must be a non-negative whole number, and "limit=" shows an empty value is not read as
  // zero. A failure in any sub-parse fails the whole query: a non-numeric offset, an unknown order
  // direction, a semicolon in on_conflict, or a filter with no operator.
  for (const char* bad : {"limit=-1", "limit=1.5", "limit=", "offset=x", "order=a.sideways",
                          "on_conflict=a;b", "title=like"}) {
    const auto bq = parseQueryString(bad);
    ASSERT_TRUE(bq) << bad;
    const auto br = rest::parseReadQuery(*bq);
    EXPECT_FALSE(br.ok()) << bad;
  }
}

TEST(Headers, PreferTokensAndSingleObjectAccept) {
  // parsePrefer reads comma-separated key=value tokens, and a blank after the comma is tolerated.
  // resolution sets the Resolution and return sets the ReturnPreference.
  const auto p = rest::parsePrefer("resolution=merge-duplicates, return=representation");
  EXPECT_EQ(p.resolution, rest::Resolution::mergeDuplicates);
  EXPECT_EQ(p.returning, rest::ReturnPreference::representation);
  EXPECT_EQ(rest::parsePrefer("return=minimal").returning, rest::ReturnPreference::minimal);
  EXPECT_EQ(rest::parsePrefer("resolution=ignore-duplicates").resolution,
            rest::Resolution::ignoreDuplicates);
  // An empty header and tokens it does not use, like count and tx, leave returning empty rather
  // than failing.
  EXPECT_FALSE(rest::parsePrefer("").returning.has_value());
  EXPECT_FALSE(rest::parsePrefer("count=exact,tx=rollback").returning.has_value());

  // The Accept value asks for one object when any comma-separated entry names the single-object
  // type; parameters after ';' are allowed. Plain JSON, an empty header and a wildcard do not
  // count.
  EXPECT_TRUE(rest::wantsSingleObject("application/vnd.pgrst.object+json"));
  EXPECT_TRUE(rest::wantsSingleObject("application/vnd.pgrst.object+json; nulls=stripped"));
  EXPECT_TRUE(rest::wantsSingleObject("application/json, application/vnd.pgrst.object+json"));
  EXPECT_FALSE(rest::wantsSingleObject("application/json"));
  EXPECT_FALSE(rest::wantsSingleObject(""));
  EXPECT_FALSE(rest::wantsSingleObject("*/*"));
}

}  // namespace
}  // namespace local_backend
