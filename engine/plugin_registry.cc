/*
 * Stores facilities in a map by name, where adding under an existing name replaces the old one,
 * and lists plugin names once each in the order registrars were first requested; clear empties
 * both.
 */
#include "engine/plugin_registry.h"

#include <algorithm>

namespace engine {

void PluginRegistrar::publish(const std::string& name, std::shared_ptr<Facility> facility) {
  registry_.add(name, std::move(facility));
}

PluginRegistry& PluginRegistry::instance() {
  static PluginRegistry registry;
  return registry;
}

void PluginRegistry::add(const std::string& name, std::shared_ptr<Facility> facility) {
  facilities_[name] = std::move(facility);
}

void PluginRegistry::remove(const std::string& name) {
  facilities_.erase(name);
}

void PluginRegistry::clear() {
  facilities_.clear();
  pluginOrder_.clear();
}

std::shared_ptr<PluginRegistrar> PluginRegistry::registrarFor(const std::string& plugin,
                                                              void* view) {
  // A repeated plugin name still gets a new registrar but leaves the order list unchanged.
  if (std::find(pluginOrder_.begin(), pluginOrder_.end(), plugin) == pluginOrder_.end()) {
    pluginOrder_.push_back(plugin);
  }
  return std::make_shared<PluginRegistrar>(*this, plugin, view);
}

}  // namespace engine
