#pragma once
#include <filesystem>
#include <string>

namespace engine {

// The bundle's data directory: <directory of the running program>/data, or $VANTREL_DATA_DIR.
std::filesystem::path bundleDataDir();
// The file of an asset key such as "assets/transp-w.png".
std::filesystem::path assetPath(const std::string& key);

}  // namespace engine
