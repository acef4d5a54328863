// The companion commands: the phone companion's status, a new pairing by QR code and the
// revocation of a pairing. Each runs as a coroutine on the runtime's async threads, its file
// and credential-store work on the blocking pool, and answers once it is done. Their refusals
// are the companion's German sentences; without a companion service (the probe build) the
// translated "remote.unavailable".

#include <asio/co_spawn.hpp>

#include "commands/ts_of.hpp"
#include "commands/wrappers.hpp"
#include "runtime/executors.hpp"
#include "services/companion_state.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_remote/companion/pairing_offer_view.hpp"
#include "zarvo_remote/companion/switch.hpp"
#include "zarvo_remote/desktop/blocking.hpp"
#include "zarvo_remote/pairing/link.hpp"

namespace tavo_app::commands::companion {

namespace {

using enum Executor;
namespace sc = services::companion;
namespace zc = zarvo_remote::companion;
using ServicePtr = std::shared_ptr<const sc::CompanionService>;
template <class T>
using Answer = tavo_core::Result<T, std::string>;

ipc::CompanionPairingView pairing_view(const zarvo_remote::pairing::PairingSummary& summary) {
  return ipc::CompanionPairingView{summary.id,
                                   static_cast<ipc::PairingState>(summary.state),
                                   summary.device_name,
                                   summary.created_at,
                                   summary.expires_at,
                                   summary.claimed_at,
                                   summary.last_seen_at,
                                   summary.claim_code};
}

ipc::CompanionStatus status_view(const zc::CompanionStatus& status) {
  ipc::CompanionStatus view{status.enabled, status.listening, status.port, status.error, {}, status.received_this_session};
  for (const auto& pairing : status.pairings) view.pairings.push_back(pairing_view(pairing));
  return view;
}

asio::awaitable<Answer<ipc::CompanionStatus>> status(ServicePtr service, runtime::Executors executors) {
  auto loaded = co_await sc::load_state(*service, executors);
  if (!loaded) {
    // The pane still shows the switch and why the pairings are missing.
    if (!service->shared_folder) co_return tavo_core::err(std::move(loaded).error());
    const std::filesystem::path folder = *service->shared_folder;
    const std::function<bool()> look = [&folder] { return zc::enabled_marker_present(folder); };
    const bool enabled = co_await zarvo_remote::desktop::run_blocking<bool>(executors.blocking, look);
    ipc::CompanionStatus failed;
    failed.enabled = enabled;
    failed.error = std::move(loaded).error();
    co_return failed;
  }
  co_return status_view(co_await (*loaded)->status());
}

asio::awaitable<Answer<ipc::CompanionStatus>> revoke(ServicePtr service, runtime::Executors executors, std::string id) {
  auto loaded = co_await sc::load_state(*service, executors);
  if (!loaded) co_return tavo_core::err(std::move(loaded).error());
  const sc::HandlePtr handle = std::move(loaded).value();
  if (!co_await sc::switched_on(handle, executors)) co_return tavo_core::err(std::string(sc::kSwitchedOffText));
  const std::function<tavo_core::Result<void, std::string>()> withdraw = [&] {
    return handle->companion().revoke_pairing(id);
  };
  auto revoked = co_await zarvo_remote::desktop::run_blocking<tavo_core::Result<void, std::string>>(executors.blocking, withdraw);
  if (!revoked) co_return tavo_core::err(std::move(revoked).error());
  co_await handle->refresh();
  co_return status_view(co_await handle->status());
}

// The addresses the link offers for the running listener, none without one.
asio::awaitable<std::vector<zarvo_remote::pairing::SocketAddress>> link_addresses(const sc::HandlePtr& handle,
                                                                                  const runtime::Executors& executors) {
  const auto port = co_await handle->listener_port();
  if (!port) co_return std::vector<zarvo_remote::pairing::SocketAddress>{};
  const std::uint16_t listening = *port;
  const std::function<std::vector<zarvo_remote::pairing::SocketAddress>()> read = [&handle, listening] {
    return zc::advertised_addresses(handle->options(), listening);
  };
  co_return co_await zarvo_remote::desktop::run_blocking<std::vector<zarvo_remote::pairing::SocketAddress>>(
      executors.blocking, read);
}

asio::awaitable<Answer<ipc::PairingOffer>> offer_pairing(const sc::HandlePtr& handle, const runtime::Executors& executors) {
  if (!co_await sc::switched_on(handle, executors)) co_return tavo_core::err(std::string(sc::kSwitchedOffText));
  zc::Companion& core = handle->companion();
  auto offer = zc::PairingOffer::create(core.desktop_name(), core.own_app(), core.now());
  if (!offer) co_return tavo_core::err(std::move(offer).error());
  const std::function<tavo_core::Result<void, std::string>()> store = [&] { return core.start_pairing(*offer); };
  auto stored = co_await zarvo_remote::desktop::run_blocking<tavo_core::Result<void, std::string>>(executors.blocking, store);
  if (!stored) co_return tavo_core::err(std::move(stored).error());
  co_await handle->ensure_listener();
  const std::string id = zc::pairing_id_text(offer->id);
  if (!co_await sc::switched_on(handle, executors)) {
    // Switched off meanwhile: the offer just written goes again.
    const std::function<tavo_core::Result<void, std::string>()> withdraw = [&] { return core.revoke_pairing(id); };
    (void)co_await zarvo_remote::desktop::run_blocking<tavo_core::Result<void, std::string>>(executors.blocking, withdraw);
    co_return tavo_core::err(std::string(sc::kSwitchedOffText));
  }
  const auto addresses = co_await link_addresses(handle, executors);
  auto svg = zc::pairing_qr_svg(zarvo_remote::pairing::pairing_link(*offer, addresses));
  if (!svg) co_return tavo_core::err(std::move(svg).error());
  co_return ipc::PairingOffer{id, std::move(svg).value(), offer->expires_at};
}

asio::awaitable<Answer<ipc::PairingOffer>> start_pairing(ServicePtr service, runtime::Executors executors) {
  auto loaded = co_await sc::load_state(*service, executors);
  if (!loaded) co_return tavo_core::err(std::move(loaded).error());
  auto offered = co_await offer_pairing(*loaded, executors);
  if (offered || offered.error() == sc::kSwitchedOffText) co_return offered;
  // The technical reason is for the log; the user reads where to look.
  tavo_core::log::error(sc::kServiceLogTarget, "zarvo remote: pairing failed: {}", offered.error());
  co_return tavo_core::err(std::string(sc::kPairingFailedText));
}

// The service of a call's state, or the refusal of a program without one.
Answer<ServicePtr> service_of(const state::AppState& state) {
  if (const auto* service = state.services().companion->get(); service && *service) return *service;
  return tavo_core::err(state.translate_with_args("remote.unavailable"));
}

template <class Command, class T>
asio::awaitable<void> deliver(asio::awaitable<Answer<T>> work, Command command, LaterAnswer answer) {
  const Answer<T> outcome = co_await std::move(work);
  answer(command.reply(outcome));
}

// Runs the command's coroutine on the runtime and answers with its outcome.
template <class Command, class T>
void answer_with(const CommandEnv& env, const Command& command, asio::awaitable<Answer<T>> work, LaterAnswer answer) {
  asio::co_spawn(runtime::executors(*env.runtime).async, deliver(std::move(work), command, answer),
                 [answer](std::exception_ptr error) {
                   if (error) answer(tavo_core::err(runtime::describe_exception(error)));
                 });
}

// Decodes the call, finds the service and answers with the coroutine `work` makes of the
// service, the runtime's executors and the decoded arguments.
template <class Command, class Work>
void run_command(const CommandEnv& env, const InvokeCall& call, const Command& command, LaterAnswer answer, Work work) {
  auto args = wrap::decode(env, call, command);
  if (!args) return answer(wrap::rejection(std::move(args).error()));
  auto service = service_of(*std::get<0>(*args));
  if (!service) return answer(wrap::rejection(std::move(service).error()));
  // A named value: GCC 12 destroys a coroutine's by-value parameter made from a temporary twice.
  const runtime::Executors executors = runtime::executors(*env.runtime);
  answer_with(env, command, work(*service, executors, *args), std::move(answer));
}

constexpr auto kCompanionStatus = wrap::command(wrap::answer<ipc::CompanionStatus>, wrap::state);
void body_companion_status(const CommandEnv& env, const InvokeCall& call, LaterAnswer answer) {
  run_command(env, call, kCompanionStatus, std::move(answer),
              [](const ServicePtr& service, const runtime::Executors& executors, auto&) { return status(service, executors); });
}

constexpr auto kCompanionStartPairing = wrap::command(wrap::answer<ipc::PairingOffer>, wrap::state);
void body_companion_start_pairing(const CommandEnv& env, const InvokeCall& call, LaterAnswer answer) {
  run_command(env, call, kCompanionStartPairing, std::move(answer),
              [](const ServicePtr& service, const runtime::Executors& executors, auto&) {
                return start_pairing(service, executors);
              });
}

constexpr auto kCompanionRevoke =
    wrap::command(wrap::answer<ipc::CompanionStatus>, wrap::state, wrap::arg<std::string>("id"));
void body_companion_revoke(const CommandEnv& env, const InvokeCall& call, LaterAnswer answer) {
  run_command(env, call, kCompanionRevoke, std::move(answer),
              [](const ServicePtr& service, const runtime::Executors& executors, auto& args) {
                return revoke(service, executors, std::move(std::get<1>(args)));
              });
}

constexpr CommandRow kRows[] = {
    {"companion_revoke", async_future, kMain, kCompanionRevoke.signature(), nullptr, nullptr,
     body_companion_revoke},
    {"companion_start_pairing", async_future, kMain, kCompanionStartPairing.signature(), nullptr, nullptr,
     body_companion_start_pairing},
    {"companion_status", async_future, kMain, kCompanionStatus.signature(), nullptr, nullptr,
     body_companion_status},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::companion
