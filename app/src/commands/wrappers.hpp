#pragma once
// What every command body is made of: one decoding of its parameters in declaration order
// (the injected ones first; the first that fails is the text that rejects the call and the
// handler does not run), and the JSON forms of its answer.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/args_json.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/reply.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::commands::wrap {

// The parameters a body declares.
struct StateParam {  // the registered application state
  using value_type = std::shared_ptr<state::AppState>;
};
inline constexpr StateParam state{};

template <class T>
struct Required {  // a JSON argument that must be there
  using value_type = T;
  std::string_view key;
};
template <class T>
struct Optional {  // a JSON argument that may be missing or null
  using value_type = std::optional<T>;
  std::string_view key;
};
template <class T>
constexpr Required<T> arg(std::string_view key) {
  return {key};
}
template <class T>
constexpr Optional<T> opt(std::string_view key) {
  return {key};
}

// Reads one call's parameters; the argument object is parsed once, when a JSON parameter is
// first asked for.
class Decoder {
 public:
  Decoder(const CommandEnv& env, const InvokeCall& call) : env_(env), call_(call) {}

  tavo_core::Result<std::shared_ptr<state::AppState>, std::string> get(StateParam);
  template <class T>
  tavo_core::Result<T, std::string> get(const Required<T>& p) {
    return ipc::required_arg<T>(args(), call_.command, p.key);
  }
  template <class T>
  tavo_core::Result<std::optional<T>, std::string> get(const Optional<T>& p) {
    return ipc::optional_arg<T>(args(), call_.command, p.key);
  }

 private:
  // The argument object, or null for a bytes payload; text that is no JSON reads as a
  // payload that is not an object.
  const nlohmann::json* args();

  const CommandEnv& env_;
  const InvokeCall& call_;
  std::optional<nlohmann::json> parsed_;
  bool read_ = false;
};

// The values of the parameters, in the order given, or the text of the first that fails.
// `auto [state, id] = ...` after TAVO_ASSIGN_OR_RETURN.
template <class... Params>
tavo_core::Result<std::tuple<typename Params::value_type...>, std::string> decode(const CommandEnv& env,
                                                                                 const InvokeCall& call,
                                                                                 const Params&... params) {
  Decoder decoder(env, call);
  std::tuple<std::optional<typename Params::value_type>...> slots;
  std::optional<std::string> failure;
  const auto fill = [&](auto& slot, const auto& param) {
    auto decoded = decoder.get(param);
    if (!decoded) {
      failure = std::move(decoded).error();
      return false;
    }
    slot.emplace(std::move(decoded).value());
    return true;
  };
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    static_cast<void>((fill(std::get<I>(slots), params) && ...));
  }(std::index_sequence_for<Params...>{});
  if (failure) return tavo_core::err(std::move(*failure));
  return std::apply([](auto&... slot) { return std::tuple<typename Params::value_type...>(std::move(*slot)...); },
                    slots);
}

// The answers.
inline Outcome null_answer() { return std::string("null"); }
inline Outcome bool_answer(bool value) { return std::string(value ? "true" : "false"); }
inline Outcome string_answer(std::string_view text) { return tavo_shell::json_string(text); }
inline Outcome rejection(std::string text) { return tavo_core::err(std::move(text)); }
// null on success, else the handler's text.
inline Outcome null_or_error(const tavo_core::Result<void, std::string>& done) {
  if (!done) return rejection(done.error());
  return null_answer();
}
// The text as a JSON string on success, else the handler's text.
inline Outcome string_or_error(const tavo_core::Result<std::string, std::string>& done) {
  if (!done) return rejection(done.error());
  return string_answer(done.value());
}

}  // namespace tavo_app::commands::wrap
