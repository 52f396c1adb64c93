#pragma once
#include <filesystem>
#include <string>

namespace engine {

// Where the running program's own files are. Two layouts are recognised, both relative to the
// launcher so a tree can be moved as a whole:
//   build bundle:  <dir>/vantrel, <dir>/lib/libvantrel_app.so, <dir>/data/
//   installed:     <prefix>/bin/vantrel, <prefix>/lib/vantrel/libvantrel_app.so,
//   <prefix>/share/vantrel/

// The directory of the running program (empty when it cannot be read).
std::filesystem::path programDir();
// The data directory of the layout found, or $VANTREL_DATA_DIR when set.
std::filesystem::path bundleDataDir();
// The file of an asset key such as "assets/transp-w.png".
std::filesystem::path assetPath(const std::string& key);
// The application library the engine loads.
std::filesystem::path appLibraryPath();

// The layout rules themselves, for a given program directory: the bundle's data/ or lib/ when
// present, else the installed share/vantrel or lib/vantrel beside it, else the bundle's names.
std::filesystem::path dataDirFor(const std::filesystem::path& programDir);
std::filesystem::path appLibraryFor(const std::filesystem::path& programDir);

}  // namespace engine
