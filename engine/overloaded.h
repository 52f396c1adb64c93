#pragma once
// One callable made of several lambdas, for std::visit: each alternative of a variant picks the
// lambda that takes it. Controllers dispatch their events this way, so an event added to the
// variant without a handler is a compile error rather than an event silently dropped.
//
//   co_await std::visit(engine::Overloaded{
//       [&](LoadFeed& e) { return onLoad(std::move(e)); },
//       [&](RefreshFeed& e) { return onRefresh(std::move(e)); },
//   }, event);

namespace engine {

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace engine
