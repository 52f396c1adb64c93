// SQL built from parsed requests: names only from the schema, every client value a parameter.

#include "rest_sql.h"

#include <gtest/gtest.h>

#include "query_string.h"

namespace local_backend {
namespace {

// This quotes identifiers for the builders: it wraps the name in double quotes and doubles any
// quote inside, so a"b becomes "a""b".
std::string quote(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// articles and profiles have the primary key id, and log has none. get_user_feed is added twice
// under one name with different arguments, so lookup must tell the overloads apart. A defaultCount
// of 1 lets the last argument, p_limit, be omitted. The first overload is stable ('s') and
// set-returning; the second is volatile ('v'). ping takes no arguments and returns void.
Schema sampleSchema() {
  Schema s;
  SchemaTable articles{"articles",
                       {{"id", "uuid"},
                        {"title", "text"},
                        {"categories", "text[]"},
                        {"tags", "text"},
                        {"created_at", "timestamp with time zone"}},
                       {"id"}};
  s.tables["articles"] = articles;
  SchemaTable profiles{
      "profiles", {{"id", "uuid"}, {"name", "text"}, {"selected_categories", "text[]"}}, {"id"}};
  s.tables["profiles"] = profiles;
  SchemaTable log{"log", {{"line", "text"}}, {}};
  s.tables["log"] = log;
  SchemaFunction feed;
  feed.name = "get_user_feed";
  feed.args = {{"p_user_id", "uuid"},
               {"p_user_lang", "text"},
               {"p_categories", "text[]"},
               {"p_limit", "integer"}};
  feed.defaultCount = 1;
  feed.returnsSet = true;
  feed.volatility = 's';
  s.functions.emplace(feed.name, feed);
  SchemaFunction other = feed;  // an overload with a different signature
  other.args = {{"p_other", "text"}};
  other.defaultCount = 0;
  other.returnsSet = false;
  other.volatility = 'v';
  s.functions.emplace(other.name, other);
  SchemaFunction ping;
  ping.name = "ping";
  ping.returnsVoid = true;
  s.functions.emplace(ping.name, ping);
  return s;
}

// This parses a raw query string into the ReadQuery the builders take. Failures are reported
// through EXPECT, because a helper that returns a value cannot use ASSERT.
rest::ReadQuery readQuery(const char* raw) {
  const auto q = parseQueryString(raw);
  EXPECT_TRUE(q);
  const auto r = rest::parseReadQuery(*q);
  EXPECT_TRUE(r.ok()) << r.error.message;
  return *r.value;
}

// Hostile text in an eq value, an ilike pattern, an in list and an array literal must never appear
// in the SQL text. It may only show up among the parameters.
TEST(RestSql, ClientValuesTravelOnlyAsParameters) {
  const Schema s = sampleSchema();
  const std::string evil = "x'); drop table articles; --";
  const auto q = readQuery(
      "select=id,title&title=eq.x%27)%3B+drop+table+articles%3B+--&tags=ilike.*o'k*&"
      "id=in.(%22a%22,b%27)&categories=ov.%7B%22Society+%26+Human+Rights%22%7D&"
      "order=created_at.desc.nullslast,id&limit=10&offset=5");
  const auto built = rest::buildRead(s, *s.table("articles"), q, quote);
  ASSERT_TRUE(built.ok()) << built.error.message;
  const rest::Statement& st = *built.statement;
  EXPECT_EQ(st.sql.find("drop"), std::string::npos) << st.sql;
  EXPECT_EQ(st.sql.find("o'k"), std::string::npos) << st.sql;
  EXPECT_EQ(st.sql.find("Society"), std::string::npos) << st.sql;
  // Filters come in the order of their parameter names.
  const std::vector<std::optional<std::string>> expected = {
      "{\"Society & Human Rights\"}", "a", "b'", "%o'k%", evil, "10", "5"};
  // The filters take parameters in column-name order (categories, id, tags, title), not in query
  // order. Then come limit as $6 and offset as $7. The ilike value arrives with its '*' already
  // turned into '%'.
  EXPECT_EQ(st.params, expected);
  EXPECT_NE(st.sql.find("\"categories\" && $1"), std::string::npos) << st.sql;
  EXPECT_NE(st.sql.find("\"id\" IN ($2, $3)"), std::string::npos) << st.sql;
  EXPECT_NE(st.sql.find("\"tags\" ILIKE $4"), std::string::npos) << st.sql;
  EXPECT_NE(st.sql.find("\"title\" = $5"), std::string::npos) << st.sql;
  EXPECT_NE(st.sql.find("ORDER BY \"created_at\" DESC NULLS LAST, \"id\" ASC"), std::string::npos)
      << st.sql;
  EXPECT_NE(st.sql.find("LIMIT $6 OFFSET $7"), std::string::npos) << st.sql;
  // Reads are marked read-only.
  EXPECT_TRUE(st.readOnly);
}

// Null tests compile to IS NULL with no parameter. Negation wraps a condition in NOT (...). An
// empty in list becomes the constant false, so not.in.() becomes NOT (false), which holds for
// every row.
TEST(RestSql, NegationAndNullTestsNeedNoParameters) {
  const Schema s = sampleSchema();
  const auto built = rest::buildRead(
      s, *s.table("articles"), readQuery("tags=not.is.null&title=is.null&id=not.in.()"), quote);
  ASSERT_TRUE(built.ok());
  EXPECT_TRUE(built.statement->params.empty());
  EXPECT_NE(built.statement->sql.find("NOT (\"tags\" IS NULL)"), std::string::npos);
  EXPECT_NE(built.statement->sql.find("\"title\" IS NULL"), std::string::npos);
  EXPECT_NE(built.statement->sql.find("NOT (false)"), std::string::npos);
}

// An unknown column in select, a filter or order fails with status 400 and code 42703, and no
// statement is built. For writes, buildInsert refuses an unknown key with PGRST204, and
// buildUpdate refuses a key containing a quote.
TEST(RestSql, UnknownNamesAreRefusedBeforeAnySql) {
  const Schema s = sampleSchema();
  const SchemaTable& t = *s.table("articles");
  for (const char* raw : {"select=nope", "nope=eq.1", "order=nope.desc", "select=id,secret"}) {
    const auto built = rest::buildRead(s, t, readQuery(raw), quote);
    EXPECT_FALSE(built.ok()) << raw;
    EXPECT_EQ(built.error.status, 400) << raw;
    EXPECT_EQ(built.error.code, "42703") << raw;
  }
  const auto insert =
      rest::buildInsert(s, t, {}, {}, nlohmann::json::parse(R"([{"bogus":1}])"), false, quote);
  EXPECT_FALSE(insert.ok());
  EXPECT_EQ(insert.error.code, "PGRST204");
  const auto patch =
      rest::buildUpdate(s, t, {}, nlohmann::json::parse(R"({"title\"":1})"), false, quote);
  EXPECT_FALSE(patch.ok());
}

// The column list is the union of keys across rows, in first-seen order: id and title from the
// first row, then tags from the second. All rows travel as one JSON parameter that
// json_populate_recordset expands against the table's row type. The false argument means no
// RETURNING, so returnsRows is false.
TEST(RestSql, InsertTakesTheUnionOfKeysAndOneJsonParameter) {
  const Schema s = sampleSchema();
  const auto rows = nlohmann::json::parse(R"([{"id":"1","title":"a"},{"id":"2","tags":"t"}])");
  const auto built = rest::buildInsert(s, *s.table("articles"), {}, {}, rows, false, quote);
  ASSERT_TRUE(built.ok());
  const auto& st = *built.statement;
  EXPECT_FALSE(st.returnsRows);
  EXPECT_NE(st.sql.find("(\"id\", \"title\", \"tags\")"), std::string::npos) << st.sql;
  EXPECT_NE(st.sql.find("json_populate_recordset(NULL::\"public\".\"articles\", $1::json)"),
            std::string::npos)
      << st.sql;
  ASSERT_EQ(st.params.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(*st.params[0]), rows);
  EXPECT_EQ(st.sql.find("ON CONFLICT"), std::string::npos);
}

// With mergeDuplicates, the conflict target is the primary key unless on_conflict names columns,
// and every inserted column is set from EXCLUDED. Passing true asks for RETURNING *.
TEST(RestSql, UpsertMergesOnThePrimaryKeyOrTheNamedColumns) {
  const Schema s = sampleSchema();
  const auto rows = nlohmann::json::parse(R"([{"id":"1","name":"n"}])");
  rest::Preferences merge;
  merge.resolution = rest::Resolution::mergeDuplicates;
  auto built = rest::buildInsert(s, *s.table("profiles"), {}, merge, rows, true, quote);
  ASSERT_TRUE(built.ok());
  EXPECT_NE(built.statement->sql.find(
                "ON CONFLICT (\"id\") DO UPDATE SET \"id\" = EXCLUDED.\"id\", \"name\" = "
                "EXCLUDED.\"name\""),
            std::string::npos)
      << built.statement->sql;
  EXPECT_NE(built.statement->sql.find("RETURNING *"), std::string::npos);
  EXPECT_TRUE(built.statement->returnsRows);

  built = rest::buildInsert(s, *s.table("profiles"), readQuery("on_conflict=name"), merge, rows,
                            false, quote);
  ASSERT_TRUE(built.ok());
  EXPECT_NE(built.statement->sql.find("ON CONFLICT (\"name\")"), std::string::npos);

  rest::Preferences ignore;
  ignore.resolution = rest::Resolution::ignoreDuplicates;
  built = rest::buildInsert(s, *s.table("profiles"), {}, ignore, rows, false, quote);
  ASSERT_TRUE(built.ok());
  // ignoreDuplicates turns the conflict clause into DO NOTHING on the same target.
  EXPECT_NE(built.statement->sql.find("ON CONFLICT (\"id\") DO NOTHING"), std::string::npos);

  // No primary key and no on_conflict: nothing to merge on.
  built = rest::buildInsert(s, *s.table("log"), {}, merge,
                            nlohmann::json::parse(R"([{"line":"x"}])"), false, quote);
  EXPECT_FALSE(built.ok());
  // An on_conflict column that is not in the table is refused.
  built = rest::buildInsert(s, *s.table("profiles"), readQuery("on_conflict=nope"), merge, rows,
                            false, quote);
  EXPECT_FALSE(built.ok());
}

// The filters form the WHERE clause joined by AND, and neq becomes <>. Only the returning flag
// adds RETURNING * and sets returnsRows.
TEST(RestSql, DeleteUsesFiltersAndReturnsRowsOnlyWhenAsked) {
  const Schema s = sampleSchema();
  auto built =
      rest::buildDelete(s, *s.table("articles"), readQuery("id=eq.5&title=neq.x"), false, quote);
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built.statement->sql,
            "DELETE FROM \"public\".\"articles\" WHERE \"id\" = $1 AND \"title\" <> $2");
  EXPECT_FALSE(built.statement->returnsRows);
  built = rest::buildDelete(s, *s.table("articles"), readQuery("id=eq.5"), true, quote);
  ASSERT_TRUE(built.ok());
  EXPECT_NE(built.statement->sql.find("RETURNING *"), std::string::npos);
  EXPECT_TRUE(built.statement->returnsRows);
}

// findFunction picks the overload whose argument names fit the JSON keys. Every key must be an
// argument, and every argument without a default must be present. For example,
// {"p_other","p_limit"} fits neither overload, because neither has both names.
TEST(RestSql, FunctionOverloadChosenByArgumentNames) {
  const Schema s = sampleSchema();
  struct Case {
    const char* args;
    const char* firstArg;  // nullptr: no overload fits
  } cases[] = {
      {R"({"p_user_id":null,"p_user_lang":"en","p_categories":[],"p_limit":100})", "p_user_id"},
      {R"({"p_user_id":null,"p_user_lang":"en","p_categories":[]})", "p_user_id"},  // default
      {R"({"p_other":"x"})", "p_other"},
      {R"({"p_user_lang":"en"})", nullptr},  // required arguments missing
      {R"({"p_other":"x","p_limit":1})", nullptr},
      {R"({"p_user_id":null,"p_user_lang":"en","p_categories":[],"bogus":1})", nullptr},
  };
  for (const auto& c : cases) {
    const SchemaFunction* fn =
        rest::findFunction(s, "get_user_feed", nlohmann::json::parse(c.args));
    if (!c.firstArg) {
      EXPECT_EQ(fn, nullptr) << c.args;
      continue;
    }
    ASSERT_NE(fn, nullptr) << c.args;
    EXPECT_EQ(fn->args.at(0).name, c.firstArg) << c.args;
  }
  // An unknown function name gives nullptr rather than an error.
  EXPECT_EQ(rest::findFunction(s, "nope", nlohmann::json::object()), nullptr);
}

// The call uses named notation, and each given argument is cast to its catalogue type. All values
// travel in one JSON parameter, so the injected text in p_user_lang never enters the SQL. Omitted
// arguments are left out of the call.
TEST(RestSql, RpcUsesNamedNotationWithCatalogueTypes) {
  const Schema s = sampleSchema();
  const auto args = nlohmann::json::parse(
      R"({"p_user_id":null,"p_user_lang":"en'); drop table x; --","p_categories":["Society & Human Rights"]})");
  const SchemaFunction* fn = rest::findFunction(s, "get_user_feed", args);
  ASSERT_NE(fn, nullptr);
  const auto built = rest::buildRpc(s, *fn, args, quote);
  ASSERT_TRUE(built.ok());
  const auto& st = *built.statement;
  EXPECT_EQ(st.sql.find("drop"), std::string::npos);
  EXPECT_NE(st.sql.find("\"p_user_lang\" text"), std::string::npos) << st.sql;
  EXPECT_NE(st.sql.find("\"p_categories\" text[]"), std::string::npos) << st.sql;
  EXPECT_NE(st.sql.find("\"public\".\"get_user_feed\"(\"p_user_id\" => "), std::string::npos)
      << st.sql;
  EXPECT_EQ(st.sql.find("p_limit"), std::string::npos);  // left to its default
  ASSERT_EQ(st.params.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(*st.params[0]), args);
  // readOnly follows the function's volatility. ping, whose volatility is left unset, is built
  // with no parameters and is not read-only.
  EXPECT_TRUE(st.readOnly);  // a stable function

  const auto ping =
      rest::buildRpc(s, s.functions.find("ping")->second, nlohmann::json::object(), quote);
  ASSERT_TRUE(ping.ok());
  EXPECT_TRUE(ping.statement->params.empty());
  EXPECT_FALSE(ping.statement->readOnly);
}

}  // namespace
}  // namespace local_backend
