#pragma once
// What every command body is made of: one description of its parameters and of the C++ type it
// answers with, from which both its decoding and its row's signature come (so the page's method
// types cannot drift from what the body reads); the decoding of the parameters in declaration
// order (the injected ones first; the first that fails is the text that rejects the call and the
// handler does not run); and the JSON forms of its answer.

#include <nlohmann/json.hpp>

#include <array>
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/ts_of.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/args_json.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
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

// An argument's fallback is the JSON text the page's method sends when its caller leaves the
// argument out; empty: the caller always passes it.
template <class T>
struct Required {  // a JSON argument that must be there
  using value_type = T;
  std::string_view key;
  std::string_view fallback = {};
};
template <class T>
struct Optional {  // a JSON argument that may be missing or null
  using value_type = std::optional<T>;
  std::string_view key;
  std::string_view fallback = {};
};
template <class T>
constexpr Required<T> arg(std::string_view key, std::string_view fallback = {}) {
  return {key, fallback};
}
template <class T>
constexpr Optional<T> opt(std::string_view key, std::string_view fallback = {}) {
  return {key, fallback};
}

// What a body answers with: the JSON form of a C++ value of type T (void: null)...
template <class T>
struct Answer {};
template <class T>
inline constexpr Answer<T> answer{};
// ...or JSON that no C++ record describes, whose TypeScript type the page's side names.
struct FreeAnswer {
  std::string_view ts;
};
constexpr FreeAnswer free_answer(std::string_view ts) { return {ts}; }

// The page's side of one parameter: an optional argument is typed as its value alone when the
// page sends a value in its place, and as the value or null otherwise.
template <class T>
constexpr ArgSignature arg_signature(const Required<T>& p) {
  return {p.key, ts_of<T>, p.fallback};
}
template <class T>
constexpr ArgSignature arg_signature(const Optional<T>& p) {
  const bool may_be_null = p.fallback.empty() || p.fallback == "null";
  return {p.key, may_be_null ? ts_of<std::optional<T>> : ts_of<T>, p.fallback};
}

// The JSON text of each C++ value a body answers with.
inline std::string answer_text(bool value) { return value ? "true" : "false"; }
inline std::string answer_text(const std::string& value) { return tavo_shell::json_string(value); }
template <class T>
  requires requires(const T& value) { ipc::result_text(value); }
std::string answer_text(const T& value) {
  return ipc::result_text(value);
}
inline std::string answer_text(const ipc::BackupStatus& value) { return ipc::backup_status_text(value); }
inline std::string answer_text(const ipc::HotkeyState& value) { return ipc::hotkey_state_text(value); }
inline std::string answer_text(const ipc::DayTimeline& value) { return ipc::day_timeline_text(value); }
inline std::string answer_text(const ipc::MiniTimerView& value) { return ipc::mini_timer_view_text(value); }
inline std::string answer_text(const std::vector<ipc::UnassignedEntry>& values) {
  return ipc::unassigned_entries_text(values);
}

// One command's parameters and the C++ type it answers with (FreeAnswer: JSON no C++ type
// describes). Made with command() as a constexpr at namespace scope, so that its row's
// signature can point into it.
template <class A, class... Params>
struct Command {
  static constexpr std::size_t kPageArgs = (std::size_t{0} + ... + std::size_t{!std::is_same_v<Params, StateParam>});
  std::tuple<Params...> params;
  std::array<ArgSignature, kPageArgs> args;  // the page's arguments, in order
  TsText result;

  constexpr Signature signature() const { return Signature{args, result}; }

  // The answer: the JSON text of a value of exactly the type the description names, or the
  // handler's text.
  template <class V>
    requires std::same_as<V, A>
  Outcome reply(const V& value) const {
    return answer_text(value);
  }
  template <class V>
    requires std::same_as<V, A>
  Outcome reply(const tavo_core::Result<V, std::string>& done) const {
    if (!done) return tavo_core::err(done.error());
    return answer_text(done.value());
  }
  // A command that answers with null.
  Outcome reply() const
    requires std::is_void_v<A>
  {
    return std::string("null");
  }
  Outcome reply(const tavo_core::Result<void, std::string>& done) const
    requires std::is_void_v<A>
  {
    if (!done) return tavo_core::err(done.error());
    return std::string("null");
  }
};

template <class... Params>
constexpr std::array<ArgSignature, Command<void, Params...>::kPageArgs> page_args(const Params&... params) {
  std::array<ArgSignature, Command<void, Params...>::kPageArgs> args{};
  std::size_t i = 0;
  const auto add = [&](const auto& param) {
    if constexpr (!std::is_same_v<std::decay_t<decltype(param)>, StateParam>) args[i++] = arg_signature(param);
  };
  static_cast<void>(add);  // a command without parameters adds none
  (add(params), ...);
  return args;
}

template <class T, class... Params>
constexpr Command<T, Params...> command(Answer<T>, Params... params) {
  return Command<T, Params...>{std::tuple<Params...>(params...), page_args(params...), ts_of<T>};
}
template <class... Params>
constexpr Command<FreeAnswer, Params...> command(FreeAnswer answered, Params... params) {
  return Command<FreeAnswer, Params...>{std::tuple<Params...>(params...), page_args(params...), TsText(answered.ts)};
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

// The values of a command's parameters, as decode() above gives them.
template <class A, class... Params>
tavo_core::Result<std::tuple<typename Params::value_type...>, std::string> decode(const CommandEnv& env,
                                                                                 const InvokeCall& call,
                                                                                 const Command<A, Params...>& command) {
  return std::apply([&](const Params&... params) { return decode(env, call, params...); }, command.params);
}

// A rejection with the handler's text, where a body fails before it has a value to answer with.
inline Outcome rejection(std::string text) { return tavo_core::err(std::move(text)); }

}  // namespace tavo_app::commands::wrap
