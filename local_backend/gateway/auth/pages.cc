/*
 * Builds the consent, outbox and message pages as complete HTML documents, and decodes the consent
 * form's posted body. Each renderer escapes every interpolated value with htmlEscape, assembles a
 * body fragment and passes it to page(). page() wraps the fragment with the shared stylesheet and
 * inserts it unescaped. parseForm goes the other way, turning an application/x-www-form-urlencoded
 * body into a map of fields.
 */
#include "pages.h"

#include "../query_string.h"

namespace local_backend::auth {

namespace {

// One stylesheet is inlined into every page; the .wide class widens main for the outbox table.
constexpr char kStyle[] =
    "body{font-family:sans-serif;background:#f4f5f7;color:#1d1f24;margin:0}"
    "main{max-width:420px;margin:64px auto;background:#fff;border-radius:12px;padding:28px;"
    "box-shadow:0 2px 12px rgba(0,0,0,.08)}"
    "h1{font-size:20px;margin:0 0 8px}p{color:#555}label{display:block;margin:16px 0 6px}"
    "input[type=email]{width:100%;box-sizing:border-box;padding:10px;font-size:15px;"
    "border:1px solid #ccd;border-radius:8px}"
    ".row{display:flex;gap:12px;margin-top:20px}button{flex:1;padding:10px;font-size:15px;"
    "border-radius:8px;border:1px solid #ccd;background:#fff;cursor:pointer}"
    "button.primary{background:#2452d6;color:#fff;border-color:#2452d6}"
    ".error{color:#b00020}table{border-collapse:collapse;width:100%}"
    "td,th{text-align:left;padding:8px;border-bottom:1px solid #e3e5ea;vertical-align:top}"
    ".wide{max-width:1100px}";

// bodyHtml is inserted as is, so callers must escape anything in it that came from input; only the
// title is escaped here.
std::string page(std::string_view title, std::string_view bodyHtml, bool wide = false) {
  std::string out = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
  out += htmlEscape(title);
  out += "</title><meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><style>";
  out += kStyle;
  out += "</style></head><body><main";
  if (wide) out += " class=\"wide\"";
  out += ">";
  out += bodyHtml;
  out += "</main></body></html>\n";
  return out;
}

}  // namespace

// Escapes both quote characters as well as &, < and >, so the result fits in double-quoted
// attribute values as well as element text. All other bytes pass through unchanged.
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<std::map<std::string, std::string>> parseForm(std::string_view body) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  // The <= bound lets the loop handle the piece after the last '&'. An empty body yields one empty
  // piece, which is skipped, so the result is an empty map rather than nullopt.
  while (start <= body.size()) {
    const auto amp = body.find('&', start);
    const auto piece =
        body.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    // Empty pieces from "&&" or a trailing '&' are skipped. A piece without '=' becomes a key with
    // an empty value, so "a&b=1" gives a="" and b="1".
    if (!piece.empty()) {
      const auto eq = piece.find('=');
      auto key = decodeQueryComponent(piece.substr(0, eq));
      auto value = decodeQueryComponent(eq == std::string_view::npos ? std::string_view{}
                                                                     : piece.substr(eq + 1));
      // One broken escape anywhere rejects the whole body instead of dropping only that field.
      if (!key || !value) return std::nullopt;
      fields.emplace(std::move(*key), std::move(*value));  // the first occurrence wins
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return fields;
}

std::string renderConsentPage(const ConsentPage& p) {
  const std::string title = "Continue with " + p.providerLabel + " (local demo)";
  std::string body = "<h1>" + htmlEscape(title) + "</h1>";
  body +=
      "<p>This page stands in for the provider's sign-in on this computer. Continue signs in "
      "with the address below, as if the provider had confirmed it.</p>";
  if (!p.error.empty()) body += "<p class=\"error\">" + htmlEscape(p.error) + "</p>";
  body += "<form method=\"post\" action=\"" + htmlEscape(p.formAction) + "\">";
  // state round-trips through this hidden field; consent() rejects it unless it is a UUID of a
  // live flow.
  body += "<input type=\"hidden\" name=\"state\" value=\"" + htmlEscape(p.state) + "\">";
  body += "<label for=\"email\">E-mail</label>";
  body += "<input type=\"email\" id=\"email\" name=\"email\" value=\"" + htmlEscape(p.email) +
          "\" autocomplete=\"off\">";
  body += "<div class=\"row\">";
  // Both buttons share the name action, and a browser submits only the clicked one, so consent()
  // receives "cancel" or "continue".
  body += "<button type=\"submit\" name=\"action\" value=\"cancel\">Cancel</button>";
  body +=
      "<button type=\"submit\" name=\"action\" value=\"continue\" class=\"primary\" "
      "autofocus>Continue</button>";
  body += "</div></form>";
  return page(title, body);
}

std::string renderOutboxPage(const std::vector<OutboxMail>& mails) {
  std::string body = "<h1>Outbox</h1><p>Mails the local backend would have sent, newest first.</p>";
  // An empty list still renders a full wide page, with a notice in place of the table.
  if (mails.empty()) {
    body += "<p>No mails yet.</p>";
    return page("Outbox", body, true);
  }
  body += "<table><tr><th>Sent</th><th>To</th><th>Subject</th><th>Link</th></tr>";
  for (const auto& m : mails) {
    body += "<tr><td>" + htmlEscape(m.createdAt) + "</td><td>" + htmlEscape(m.recipient) +
            "</td><td>" + htmlEscape(m.subject) + "<br><small>" + htmlEscape(m.kind) +
            "</small></td><td>";
    // Mails without a link leave the cell empty; where there is a link, its text repeats the
    // subject.
    if (!m.link.empty()) {
      body += "<a href=\"" + htmlEscape(m.link) + "\">" + htmlEscape(m.subject) + "</a>";
    }
    body += "</td></tr>";
  }
  body += "</table>";
  return page("Outbox", body, true);
}

std::string renderMessagePage(std::string_view title, std::string_view message) {
  return page(title, "<h1>" + htmlEscape(title) + "</h1><p>" + htmlEscape(message) + "</p>");
}

}  // namespace local_backend::auth
