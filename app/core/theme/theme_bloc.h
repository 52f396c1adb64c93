#pragma once
#include <variant>

#include "app/core/theme/app_theme.h"
#include "engine/bloc.h"

namespace vantrel {

struct ThemeState {
  ThemeMode mode = ThemeMode::dark;
  bool operator==(const ThemeState&) const = default;
};

struct ToggleTheme {};
using ThemeEvent = std::variant<ToggleTheme>;

// Dark or light for the whole window. Starts dark on every run; the choice is not stored.
class ThemeBloc : public engine::Bloc<ThemeEvent, ThemeState> {
 public:
  ThemeBloc() : Bloc(ThemeState{}) {}

 protected:
  engine::Task<void> handle(ThemeEvent event) override;
};

}  // namespace vantrel
