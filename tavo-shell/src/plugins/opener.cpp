#include "tavo_shell/plugins/opener.hpp"

#include <arpa/inet.h>
#include <gio/gio.h>

#include <fmt/format.h>

#include <memory>

#include "json_args.hpp"

namespace tavo_shell::opener {

namespace {

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool is_sub_delim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Every character is one of the allowed singles or starts a "%" HEXDIG HEXDIG escape.
bool all_of(std::string_view text, std::string_view extra) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return false;
      if (!is_hex(text[i + 1]) || !is_hex(text[i + 2])) return false;
      i += 2;
      continue;
    }
    if (!is_unreserved(c) && !is_sub_delim(c) && extra.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool is_scheme(std::string_view s) {
  if (s.empty() || !is_alpha(s.front())) return false;
  for (char c : s) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// IP-literal = "[" ( IPv6address / IPvFuture ) "]", given without the brackets.
bool is_ip_literal(std::string_view inner) {
  if (!inner.empty() && (inner.front() == 'v' || inner.front() == 'V')) {
    const auto dot = inner.find('.');
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == inner.size()) return false;
    for (char c : inner.substr(1, dot - 1)) {
      if (!is_hex(c)) return false;
    }
    for (char c : inner.substr(dot + 1)) {
      if (!is_unreserved(c) && !is_sub_delim(c) && c != ':') return false;
    }
    return true;
  }
  if (inner.empty() || inner.size() > 45) return false;
  // inet_pton reads a C string: a NUL inside would end the text early and admit what follows.
  for (char c : inner) {
    if (!is_hex(c) && c != ':' && c != '.') return false;
  }
  in6_addr address{};
  return ::inet_pton(AF_INET6, std::string(inner).c_str(), &address) == 1;
}

// authority = [ userinfo "@" ] host [ ":" port ]
bool is_authority(std::string_view a) {
  if (const auto at = a.rfind('@'); at != std::string_view::npos) {
    if (!all_of(a.substr(0, at), ":")) return false;
    a.remove_prefix(at + 1);
  }
  std::string_view host = a;
  std::string_view port;
  if (!a.empty() && a.front() == '[') {
    const auto close = a.find(']');
    if (close == std::string_view::npos || !is_ip_literal(a.substr(1, close - 1))) return false;
    const std::string_view rest = a.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
    host = {};
  } else if (const auto colon = a.find(':'); colon != std::string_view::npos) {
    host = a.substr(0, colon);
    port = a.substr(colon + 1);
  }
  for (char c : port) {
    if (!is_digit(c)) return false;
  }
  return all_of(host, "");  // reg-name (an IPv4 address is one too)
}

void launch_uri(const std::string& uri, Done done) {
  // GIO starts the default handler with an argument list; no shell sees the address. The
  // asynchronous form does not wait for a D-Bus-activated handler to answer.
  auto* pending = new Done(std::move(done));
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          std::string message = error ? error->message : "no application opens it";
          g_clear_error(&error);
          (*done)(tavo_core::err(message));
          return;
        }
        (*done)({});
      },
      pending);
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

// What a reveal carries through its asynchronous steps.
struct RevealCall {
  std::filesystem::path path;
  std::string uri;
  Done done;
};

// Without a file manager service, the folder that holds the item opens.
void reveal_fallback(std::unique_ptr<RevealCall> call) {
  std::error_code ec;
  const bool folder = std::filesystem::is_directory(call->path, ec);
  Opener::open_path(folder ? call->path : call->path.parent_path(), std::move(call->done));
}

}  // namespace

bool is_rfc3986_uri(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || !is_scheme(text.substr(0, colon))) return false;
  std::string_view rest = text.substr(colon + 1);
  std::string_view fragment;
  bool has_fragment = false;
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
    has_fragment = true;
  }
  std::string_view query;
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  // query and fragment = *( pchar / "/" / "?" ); a second "#" is no fragment character.
  if (!all_of(query, ":@/?") || (has_fragment && !all_of(fragment, ":@/?"))) return false;
  std::string_view path = rest;
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    if (!is_authority(rest.substr(0, slash))) return false;
    path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  // path-abempty, path-absolute, path-rootless and path-empty all are segments of pchar
  // joined by "/" (the "//" start was taken by the authority above).
  return all_of(path, ":@/");
}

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

tavo_core::Result<void, std::string> Opener::check_url(std::string_view url) const {
  // The address must also be a well-formed URI, so a pattern's star cannot let through text
  // that a handler would read as something else.
  if (!url_allowed(url) || !is_rfc3986_uri(url) || !g_uri_is_valid(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr))
    return tavo_core::err(fmt::format("Not allowed to open url {}", url));
  return {};
}

void Opener::open_url(std::string_view url, Done done) const {
  if (auto checked = check_url(url); !checked) {
    done(std::move(checked));
    return;
  }
  launch_uri(std::string(url), std::move(done));
}

void Opener::open_checked_uri(std::string_view uri, Done done) {
  if (!is_rfc3986_uri(uri) || !g_uri_is_valid(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr)) {
    done(tavo_core::err(fmt::format("Not allowed to open url {}", uri)));
    return;
  }
  launch_uri(std::string(uri), std::move(done));
}

void Opener::open_path(const std::filesystem::path& path, Done done) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    done(tavo_core::err(fmt::format("{} does not exist", path.string())));
    return;
  }
  auto uri = file_uri(path);
  if (!uri) {
    done(tavo_core::err(fmt::format("{} cannot be opened", path.string())));
    return;
  }
  launch_uri(*uri, std::move(done));
}

void Opener::reveal(const std::filesystem::path& path, Done done) {
  auto uri = file_uri(path);
  if (!uri) {
    done(tavo_core::err(fmt::format("{} cannot be shown", path.string())));
    return;
  }
  auto* call = new RevealCall{path, std::move(*uri), std::move(done)};
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<RevealCall> call(static_cast<RevealCall*>(data));
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        if (!bus) {
          reveal_fallback(std::move(call));
          return;
        }
        const char* uris[] = {call->uri.c_str(), nullptr};
        g_dbus_connection_call(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
            [](GObject* source, GAsyncResult* answer_result, gpointer data) {
              std::unique_ptr<RevealCall> call(static_cast<RevealCall*>(data));
              GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), answer_result, nullptr);
              if (!answer) {
                reveal_fallback(std::move(call));
                return;
              }
              g_variant_unref(answer);
              call->done({});
            },
            call.release());
        g_object_unref(bus);
      },
      call);
}

void OpenerPlugin::handle(App& app, const ShellCall& call, ReplyPtr reply) {
  const auto args = parse_args(call.args_json);
  auto answer = [reply](tavo_core::Result<void, std::string> result) {
    if (!result) reply->reject(result.error());
    else reply->resolve("null");
  };
  if (call.operation == "open_url") opener_.open_url(text_of(args, "url"), std::move(answer));
  else if (call.operation == "reveal_item_in_dir") Opener::reveal(text_of(args, "path"), std::move(answer));
  else Plugin::handle(app, call, std::move(reply));
}

}  // namespace tavo_shell::opener
