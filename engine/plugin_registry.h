#pragma once
// The registry of native facilities. The launcher registers each plug-in under its own name, in a
// fixed order; the app finds a facility by name and talks to its interface (facilities/*.h).

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Base of every facility interface.
class Facility {
 public:
  virtual ~Facility() = default;
};

class PluginRegistry;

// What a plug-in receives to register itself: its name, the view it serves, and publish().
class PluginRegistrar {
 public:
  PluginRegistrar(PluginRegistry& registry, std::string plugin, void* view)
      : registry_(registry), plugin_(std::move(plugin)), view_(view) {}
  const std::string& pluginName() const { return plugin_; }
  // The engine view widget (GtkWidget*) the plug-in works for.
  void* view() const { return view_; }
  // Makes a facility available under `name`.
  void publish(const std::string& name, std::shared_ptr<Facility> facility);

 private:
  PluginRegistry& registry_;
  std::string plugin_;
  void* view_;
};

class PluginRegistry {
 public:
  static PluginRegistry& instance();

  void add(const std::string& name, std::shared_ptr<Facility> facility);
  void remove(const std::string& name);
  void clear();

  template <class I>
  std::shared_ptr<I> find(const std::string& name) const {
    auto it = facilities_.find(name);
    if (it == facilities_.end()) return nullptr;
    return std::dynamic_pointer_cast<I>(it->second);
  }
  bool has(const std::string& name) const { return facilities_.count(name) != 0; }

  // Plug-ins in the order they asked for a registrar.
  const std::vector<std::string>& pluginOrder() const { return pluginOrder_; }
  std::shared_ptr<PluginRegistrar> registrarFor(const std::string& plugin, void* view);

 private:
  std::map<std::string, std::shared_ptr<Facility>> facilities_;
  std::vector<std::string> pluginOrder_;
};

}  // namespace engine
