/*
 * Loading the gateway's JSON config file fills a GatewayConfig, where every key is required and
 * any missing or mistyped key throws std::runtime_error naming the file. The JWT secret comes from
 * a second file whose path the config names.
 */
#include "config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace local_backend {
namespace {

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file throws here with its path, so a bad jwtSecretFile path shows up
  // as "cannot read" that path.
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The presence check comes first so a missing key and a mistyped one give different messages. The
// json library's type error from get<T> is turned into the second message.
template <typename T>
T required(const nlohmann::json& doc, const char* key, const std::filesystem::path& file) {
  if (!doc.contains(key)) throw std::runtime_error(file.string() + ": missing key \"" + key + "\"");
  try {
    return doc.at(key).get<T>();
  } catch (const nlohmann::json::exception&) {
    throw std::runtime_error(file.string() + ": key \"" + key + "\" has the wrong type");
  }
}

}  // namespace

GatewayConfig loadConfig(const std::filesystem::path& file) {
  const nlohmann::json doc = nlohmann::json::parse(readFile(file), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    throw std::runtime_error(file.string() + ": not a JSON object");
  }
  GatewayConfig cfg;
  cfg.port = required<int>(doc, "port", file);
  // Only ports 0 through 65535 are accepted; anything outside throws before the remaining keys are
  // read.
  if (cfg.port < 0 || cfg.port > 65535) throw std::runtime_error(file.string() + ": bad port");
  cfg.siteUrl = required<std::string>(doc, "siteUrl", file);
  cfg.anonKey = required<std::string>(doc, "anonKey", file);
  cfg.serviceKey = required<std::string>(doc, "serviceKey", file);
  cfg.redirectAllowList = required<std::vector<std::string>>(doc, "redirectAllowList", file);
  cfg.autoconfirm = required<bool>(doc, "autoconfirm", file);
  cfg.dataDir = required<std::string>(doc, "dataDir", file);
  cfg.mediaDir = required<std::string>(doc, "mediaDir", file);
  cfg.databaseConnInfo = required<std::string>(doc, "databaseConnInfo", file);

  // The path is used as written in the config, so a relative one resolves against the process's
  // working directory.
  std::string secret = readFile(required<std::string>(doc, "jwtSecretFile", file));
  // Only trailing white space is cut, such as the newline most editors add; leading white space
  // stays part of the secret.
  while (!secret.empty() && std::isspace(static_cast<unsigned char>(secret.back()))) {
    secret.pop_back();
  }
  if (secret.empty()) throw std::runtime_error(file.string() + ": the JWT secret file is empty");
  cfg.jwtSecret = std::move(secret);
  return cfg;
}

}  // namespace local_backend
