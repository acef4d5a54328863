#pragma once
// One visitor out of several lambdas, one per alternative of a variant:
// std::visit(tavo_core::Overloaded{[](const A&) {...}, [](const B&) {...}}, value).

namespace tavo_core {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace tavo_core
