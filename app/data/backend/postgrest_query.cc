/*
 * Builds and sends requests to the REST interface. A PostgrestQuery collects a table or function
 * path, a column list, filters, ordering, paging and a body. buildRequest turns them into one HTTP
 * request. sendRest sends it with the freshest access token, retries once on 401 and maps error
 * bodies to PostgrestException. The shared RestContext supplies base URL, key, HTTP client and
 * token callbacks; each query holds it by shared pointer, so the tasks it returns keep it alive.
 */
#include "app/data/backend/postgrest_query.h"

#include <cctype>

#include "app/data/backend/url_encoding.h"

namespace vantrel {

using nlohmann::json;

namespace {

// Strings go in raw, null as the word null, everything else as JSON text: 42 gives "42", true
// gives "true".
std::string valueText(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "null";
  return value.dump();
}

// Column lists and orderings are structure we write ourselves: keep their punctuation readable.
std::string encodeStructure(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ',' || c == '*' || c == '(' || c == ')' || c == ':' || c == '!' || c == '.') {
      out.push_back(c);
    } else {
      out += url_encoding::encode(std::string_view(&c, 1));
    }
  }
  return out;
}

std::string withoutBlanksOutsideQuotes(std::string_view columns) {
  std::string out;
  bool quoted = false;
  for (char c : columns) {
    // The quote itself is kept and toggles the state, so id, "full name" becomes id,"full name".
    if (c == '"') quoted = !quoted;
    if (!quoted && std::isspace(static_cast<unsigned char>(c))) continue;
    out.push_back(c);
  }
  return out;
}

std::string escapedInQuotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // a"b becomes "a\"b" and a\b becomes "a\\b".
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

bool edgeBlank(std::string_view s) {
  return !s.empty() && (std::isspace(static_cast<unsigned char>(s.front())) ||
                        std::isspace(static_cast<unsigned char>(s.back())));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::optional<std::string> optionalText(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  return valueText(*it);
}

engine::Task<json> sendRest(std::shared_ptr<const RestContext> context,
                            engine::HttpRequest request) {
  std::optional<std::string> token;
  // Without this callback the Authorization header buildRequest wrote stays. With it, the header
  // is set again from a token that may have waited for a refresh, or from the key when nobody is
  // signed in.
  if (context->accessTokenForRequest) {
    token = co_await context->accessTokenForRequest();
    request.headers.set("Authorization", "Bearer " + token.value_or(context->apiKey));
  }
  // request is passed as an lvalue, so it is still intact for the resend below.
  auto response = co_await context->http->send(request);
  // Only a 401 sent with a user's token is retried, and only once; a 401 on the bare key, or a
  // renewed token equal to the rejected one, is reported as it is.
  if (response.status == 401 && token && context->accessTokenAfterRejection) {
    // An access token that ran out in flight (or during a suspend): once more with a fresh one.
    auto fresh = co_await context->accessTokenAfterRejection(*token);
    if (fresh && *fresh != *token) {
      request.headers.set("Authorization", "Bearer " + *fresh);
      response = co_await context->http->send(std::move(request));
    }
  }
  if (!response.ok()) {
    auto error = postgrestErrorFrom(response);
    // PGRST116 (zero or several rows for an object answer) is thrown as its own subclass, so it
    // can be caught apart from other REST errors.
    if (error.code() == "PGRST116") {
      throw PostgrestNotSingleRowException(error.message(), error.code(), error.details(),
                                           error.hint(), error.status());
    }
    throw error;
  }
  // An empty body, as with return=minimal, comes back as JSON null rather than as a parse error.
  if (response.body.empty()) co_return json(nullptr);
  json parsed = json::parse(response.body, nullptr, false);
  if (parsed.is_discarded()) {
    throw PostgrestException("The answer is not valid JSON", "", std::nullopt, std::nullopt,
                             response.status);
  }
  co_return parsed;
}

}  // namespace

std::string postgrestListElement(const json& value) {
  std::string text = valueText(value);
  // Quotes what the list syntax would split or trim: a,b becomes "a,b", an empty string becomes
  // "", while 5 or abc stay bare; a JSON null becomes the bare word null.
  bool needsQuotes =
      text.empty() || edgeBlank(text) || text.find_first_of(",()\"\\:") != std::string::npos;
  return needsQuotes ? escapedInQuotes(text) : text;
}

std::string postgresArrayLiteral(const std::vector<std::string>& values) {
  std::string out = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    const auto& v = values[i];
    // "NULL" in any case is quoted so it stays text: x, "", a b and null give {x,"","a b","null"}.
    bool needsQuotes = v.empty() || equalsIgnoringCase(v, "NULL") ||
                       v.find_first_of(",{}\"\\ \t\n\r\v\f") != std::string::npos;
    if (i) out.push_back(',');
    out += needsQuotes ? escapedInQuotes(v) : v;
  }
  out.push_back('}');
  return out;
}

PostgrestException postgrestErrorFrom(const engine::HttpResponse& response) {
  json body = json::parse(response.body, nullptr, false);
  // Only an object with message or code is read as the interface's own error; its code may still
  // come out empty.
  if (body.is_object() && (body.contains("message") || body.contains("code"))) {
    std::string message = optionalText(body, "message").value_or("");
    if (message.empty()) message = "Request failed with status " + std::to_string(response.status);
    return PostgrestException(message, optionalText(body, "code").value_or(""),
                              optionalText(body, "details"), optionalText(body, "hint"),
                              response.status);
  }
  // Not the interface's own error (a proxy page, a bare status): keep a bounded piece of the text.
  std::string text = response.body.substr(0, 200);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.empty()) text = "Request failed with status " + std::to_string(response.status);
  // The status doubles as the code here, e.g. "502" for a proxy page, so code() is never empty in
  // this branch.
  return PostgrestException(text, std::to_string(response.status), std::nullopt, std::nullopt,
                            response.status);
}

PostgrestQuery::PostgrestQuery(std::shared_ptr<const RestContext> context, std::string table)
    : context_(std::move(context)), path_(std::move(table)) {}

PostgrestQuery PostgrestQuery::rpc(std::shared_ptr<const RestContext> context, std::string function,
                                   json args) {
  PostgrestQuery q(std::move(context), "rpc/" + function);
  q.kind_ = Kind::rpc;
  // A null argument list is sent as {}, so the function is still called with a JSON object body.
  q.body_ = args.is_null() ? json::object() : std::move(args);
  return q;
}

PostgrestQuery& PostgrestQuery::select(std::string columns) {
  // Blanks outside double quotes are removed, so "id, name" becomes id,name.
  select_ = withoutBlanksOutsideQuotes(columns);
  return *this;
}

PostgrestQuery& PostgrestQuery::filter(std::string column, std::string op, std::string value) {
  // Filters are appended in call order and never merged; naming the same column twice sends both
  // conditions.
  filters_.push_back({std::move(column), std::move(op), std::move(value)});
  return *this;
}

PostgrestQuery& PostgrestQuery::eq(std::string c, const json& v) {
  return filter(std::move(c), "eq", valueText(v));
}
PostgrestQuery& PostgrestQuery::neq(std::string c, const json& v) {
  return filter(std::move(c), "neq", valueText(v));
}
PostgrestQuery& PostgrestQuery::gt(std::string c, const json& v) {
  return filter(std::move(c), "gt", valueText(v));
}
PostgrestQuery& PostgrestQuery::gte(std::string c, const json& v) {
  return filter(std::move(c), "gte", valueText(v));
}
PostgrestQuery& PostgrestQuery::lt(std::string c, const json& v) {
  return filter(std::move(c), "lt", valueText(v));
}
PostgrestQuery& PostgrestQuery::lte(std::string c, const json& v) {
  return filter(std::move(c), "lte", valueText(v));
}
PostgrestQuery& PostgrestQuery::isNull(std::string c) {
  return filter(std::move(c), "is", "null");
}
PostgrestQuery& PostgrestQuery::notIsNull(std::string c) {
  return filter(std::move(c), "not.is", "null");
}

// E.g. 1, "a,b" and null give (1,"a,b",null).
PostgrestQuery& PostgrestQuery::inList(std::string column, const std::vector<json>& values) {
  std::string list = "(";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) list.push_back(',');
    list += postgrestListElement(values[i]);
  }
  list.push_back(')');
  return filter(std::move(column), "in", std::move(list));
}

PostgrestQuery& PostgrestQuery::overlaps(std::string column,
                                         const std::vector<std::string>& values) {
  return filter(std::move(column), "ov", postgresArrayLiteral(values));
}

PostgrestQuery& PostgrestQuery::ilike(std::string column, std::string pattern) {
  return filter(std::move(column), "ilike", std::move(pattern));
}

PostgrestQuery& PostgrestQuery::notFilter(std::string column, std::string op,
                                          std::string rawValue) {
  return filter(std::move(column), "not." + op, std::move(rawValue));
}

PostgrestQuery& PostgrestQuery::order(std::string column, bool ascending, bool nullsLast) {
  // E.g. order("created_at", false, true) gives created_at.desc.nullslast.
  std::string part = column + (ascending ? ".asc" : ".desc");
  if (nullsLast) part += ".nullslast";
  order_.push_back(std::move(part));
  return *this;
}

PostgrestQuery& PostgrestQuery::limit(int count) {
  limit_ = count;
  return *this;
}

PostgrestQuery& PostgrestQuery::offset(int count) {
  offset_ = count;
  return *this;
}

PostgrestQuery& PostgrestQuery::insert(json rows) {
  kind_ = Kind::insert;
  body_ = std::move(rows);
  return *this;
}

PostgrestQuery& PostgrestQuery::upsert(json rows, std::string onConflict) {
  kind_ = Kind::upsert;
  body_ = std::move(rows);
  onConflict_ = std::move(onConflict);
  return *this;
}

PostgrestQuery& PostgrestQuery::delete_() {
  kind_ = Kind::remove;
  // A delete sends no body, so any body set earlier by insert, upsert or rpc is dropped.
  body_.reset();
  return *this;
}

engine::HttpRequest PostgrestQuery::buildRequest() const {
  return buildRequest(false, std::nullopt);
}

engine::HttpRequest PostgrestQuery::buildRequest(bool singleObject,
                                                 std::optional<int> limitOverride) const {
  engine::HttpRequest request;
  std::vector<std::string> params;
  std::optional<std::string> columns = select_;
  // Reads default to select=*. Writes send select only when the caller asked for it, and that
  // choice also picks return=representation or return=minimal below.
  if (kind_ == Kind::read && !columns) columns = "*";
  if (columns) params.push_back("select=" + encodeStructure(*columns));
  for (const auto& f : filters_) {
    // The operator is ours; only the value came from the caller and gets encoded.
    params.push_back(url_encoding::encode(f.column) + "=" + f.op + "." +
                     url_encoding::encode(f.value));
  }
  if (!order_.empty()) {
    std::string joined;
    for (const auto& o : order_) joined += (joined.empty() ? "" : ",") + o;
    params.push_back("order=" + encodeStructure(joined));
  }
  // The override wins over limit(), and maybeSingle passes 1; an engaged zero still writes
  // limit=0.
  if (auto l = limitOverride ? limitOverride : limit_)
    params.push_back("limit=" + std::to_string(*l));
  if (offset_) params.push_back("offset=" + std::to_string(*offset_));
  if (kind_ == Kind::upsert && !onConflict_.empty()) {
    params.push_back("on_conflict=" + encodeStructure(onConflict_));
  }

  request.url = context_->restUrl + "/" + path_;
  // The first parameter opens with ? and the rest are joined with &.
  for (size_t i = 0; i < params.size(); ++i) request.url += (i ? "&" : "?") + params[i];

  // This is the token known right now; sendRest may replace it with an awaited one. Without a
  // session, the publishable key fills the bearer slot.
  auto token = context_->accessToken ? context_->accessToken() : std::nullopt;
  request.headers.add("apikey", context_->apiKey);
  request.headers.add("Authorization", "Bearer " + token.value_or(context_->apiKey));
  // The object media type asks the interface for one object instead of an array; zero or several
  // rows then come back as PGRST116.
  request.headers.add("Accept",
                      singleObject ? "application/vnd.pgrst.object+json" : "application/json");

  const std::string returning = select_ ? "return=representation" : "return=minimal";
  switch (kind_) {
    case Kind::read:
      request.method = "GET";
      break;
    case Kind::insert:
      request.method = "POST";
      request.headers.add("Prefer", returning);
      break;
    case Kind::upsert:
      request.method = "POST";
      // Upsert asks the interface to merge clashing rows instead of rejecting them, still followed
      // by the chosen return preference.
      request.headers.add("Prefer", "resolution=merge-duplicates," + returning);
      break;
    case Kind::remove:
      request.method = "DELETE";
      request.headers.add("Prefer", returning);
      break;
    case Kind::rpc:
      // rpc gets no Prefer header; a select given to it still adds select= to the URL.
      request.method = "POST";
      break;
  }
  if (body_) {
    request.headers.add("Content-Type", "application/json");
    request.body = body_->dump();
  }
  return request;
}

engine::Task<json> PostgrestQuery::execute() const {
  // sendRest takes the shared context by value, so the task holds its own reference and can run
  // after this query is gone.
  return sendRest(context_, buildRequest(false, std::nullopt));
}

engine::Task<json> PostgrestQuery::single() const {
  return sendRest(context_, buildRequest(true, std::nullopt));
}

engine::Task<std::optional<json>> PostgrestQuery::maybeSingle() const {
  // The lambda captures nothing, so the coroutine frame holds only its by-value parameter and does
  // not dangle when the temporary lambda is destroyed right after the call.
  return [](engine::Task<json> rows) -> engine::Task<std::optional<json>> {
    json result = co_await std::move(rows);
    // With limit=1 the array holds at most one row: empty gives none, otherwise its first element
    // is returned.
    if (result.is_array()) {
      if (result.empty()) co_return std::nullopt;
      co_return result.front();
    }
    if (result.is_null()) co_return std::nullopt;
    co_return result;
  }(sendRest(context_, buildRequest(false, 1)));
}

}  // namespace vantrel
