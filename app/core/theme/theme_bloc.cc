/*
 * Handles the only event there is, ToggleTheme, by emitting a state with the other mode.
 */
#include "app/core/theme/theme_bloc.h"

namespace vantrel {

engine::Task<void> ThemeBloc::handle(ThemeEvent event) {
  if (std::holds_alternative<ToggleTheme>(event)) {
    emit(ThemeState{state().mode == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark});
  }
  co_return;
}

}  // namespace vantrel
