// The what's-new media command: a media file of one release from the program's cache folder
// ("whatsnew") or the media service, answered as its bytes.

#include "commands/ts_of.hpp"
#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/services/support_requests.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/json_writer.hpp"

namespace tavo_app::commands::whats_new {

namespace {

using enum Executor;

// The bytes as the page receives them: a JSON array of numbers 0 to 255.
std::string byte_array(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out.push_back('[');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(',');
    tavo_core::json_writer::append_integer(out, static_cast<unsigned char>(bytes[i]));
  }
  out.push_back(']');
  return out;
}

constexpr auto kWhatsNewMedia = wrap::command(wrap::free_answer("number[]"), wrap::state,
                                              wrap::arg<std::string>("version"), wrap::arg<std::string>("file"));
// Answers once the file is read or has come: the request holds no runtime thread meanwhile.
void body_whats_new_media(const CommandEnv& env, const InvokeCall& call, LaterAnswer answer) {
  auto args = wrap::decode(env, call, kWhatsNewMedia);
  if (!args) return answer(wrap::rejection(std::move(args).error()));
  auto& [state, version, file] = *args;
  services::support::media_file(state->services().outgoing_seam, env.runtime, state->paths().cache_dir() / "whatsnew",
                                version, file, [answer](tavo_core::Result<std::string, std::string> bytes) {
                                  if (!bytes) return answer(wrap::rejection(std::move(bytes).error()));
                                  answer(byte_array(*bytes));
                                });
}

constexpr CommandRow kRows[] = {
    {"whats_new_media", async_future, kMain, kWhatsNewMedia.signature(), nullptr, nullptr, body_whats_new_media},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::whats_new
