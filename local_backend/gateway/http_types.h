#pragma once
// Plain request/response values shared by the gateway's REST, auth and storage handlers. The
// server turns each libsoup message into an HttpRequest, a handler answers with an HttpResponse,
// and nothing else of libsoup leaks into the handlers (which keeps them testable without sockets).

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace local_backend {

struct HttpRequest {
  std::string method;    // "GET", "POST", …
  std::string path;      // below the service prefix, e.g. "/articles" for /rest/v1/articles
  std::string rawQuery;  // as received, still percent-encoded
  std::multimap<std::string, std::string> query;  // decoded ('+' is a blank, then %XX)
  std::map<std::string, std::string> headers;     // names lower-cased
  std::string body;
  std::string remoteAddress;
};

struct HttpResponse {
  int status = 200;
  std::map<std::string, std::string> headers;  // e.g. {"content-type", "application/json"}
  std::string body;
};

struct GatewayConfig {
  int port = 54321;
  std::string siteUrl;                         // http://127.0.0.1:<port>
  std::string jwtSecret;                       // per data directory, never built in
  std::string anonKey;                         // JWT {role: anon}
  std::string serviceKey;                      // JWT {role: service_role}
  std::vector<std::string> redirectAllowList;  // "vantrel://login-callback", siteUrl/*
  bool autoconfirm = false;
  std::filesystem::path dataDir;
  std::filesystem::path mediaDir;  // served under /storage/v1/object/public/
  std::string databaseConnInfo;    // libpq connection string for the private cluster
};

}  // namespace local_backend
