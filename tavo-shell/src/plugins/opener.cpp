#include "tavo_shell/plugins/opener.hpp"

#include <gio/gio.h>

#include <fmt/format.h>

#include "json_args.hpp"

namespace tavo_shell::opener {

namespace {

tavo_core::Result<void, std::string> launch_uri(const std::string& uri) {
  GError* error = nullptr;
  // GIO starts the default handler with an argument list; no shell sees the address.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "no application opens it";
    g_clear_error(&error);
    return tavo_core::err(message);
  }
  return {};
}

std::optional<std::string> file_uri(const std::filesystem::path& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::nullopt;
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  if (!uri) return std::nullopt;
  std::string out = uri;
  g_free(uri);
  return out;
}

// Only characters that RFC 3986 lets appear in a URI (percent escapes included); spaces,
// quotes, angle brackets, backslashes and control characters are never passed on.
bool uri_characters_only(std::string_view url) {
  constexpr std::string_view allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
  return !url.empty() && url.find_first_not_of(allowed) == std::string_view::npos;
}

}  // namespace

tavo_core::Result<Opener, std::string> Opener::create(const std::vector<std::string>& url_patterns) {
  Opener opener;
  for (const auto& text : url_patterns) {
    auto pattern = tavo_core::glob::Pattern::compile(text);
    if (!pattern) return tavo_core::err(pattern.error());
    opener.patterns_.push_back(std::move(pattern).value());
  }
  return opener;
}

bool Opener::url_allowed(std::string_view url) const {
  for (const auto& p : patterns_) {
    if (p.matches(url)) return true;
  }
  return false;
}

tavo_core::Result<void, std::string> Opener::open_url(std::string_view url) const {
  // The address must also be a well-formed URI, so a pattern's star cannot let through text
  // that a handler would read as something else.
  if (!url_allowed(url) || !uri_characters_only(url) || !g_uri_is_valid(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr))
    return tavo_core::err(fmt::format("Not allowed to open url {}", url));
  return launch_uri(std::string(url));
}

tavo_core::Result<void, std::string> Opener::open_path(const std::filesystem::path& path) const {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return tavo_core::err(fmt::format("{} does not exist", path.string()));
  auto uri = file_uri(path);
  if (!uri) return tavo_core::err(fmt::format("{} cannot be opened", path.string()));
  return launch_uri(*uri);
}

tavo_core::Result<void, std::string> Opener::reveal(const std::filesystem::path& path) const {
  auto uri = file_uri(path);
  if (!uri) return tavo_core::err(fmt::format("{} cannot be shown", path.string()));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus) {
    const char* uris[] = {uri->c_str(), nullptr};
    GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                   "org.freedesktop.FileManager1", "ShowItems",
                                                   g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                   3000, nullptr, &error);
    g_object_unref(bus);
    if (answer) {
      g_variant_unref(answer);
      return {};
    }
  }
  g_clear_error(&error);
  // Without a file manager service, the folder that holds the item opens.
  return open_path(std::filesystem::is_directory(path) ? path : path.parent_path());
}

void OpenerPlugin::handle(App& app, const ShellCall& call, ReplyPtr reply) {
  const auto args = parse_args(call.args_json);
  tavo_core::Result<void, std::string> result;
  if (call.operation == "open_url") result = opener_.open_url(text_of(args, "url"));
  else if (call.operation == "reveal_item_in_dir") result = opener_.reveal(text_of(args, "path"));
  else {
    Plugin::handle(app, call, std::move(reply));
    return;
  }
  if (!result) reply->reject(result.error());
  else reply->resolve("null");
}

}  // namespace tavo_shell::opener
