#include "foreground/desktop_names.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <string_view>

#include "foreground/classify.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_platform::foreground::desktop_names {
namespace {

bool same_ascii_case(std::string_view a, std::string_view b) {
  return tavo_core::unicode::ascii_lower(a) == tavo_core::unicode::ascii_lower(b);
}

std::string_view id_stem(const char* id) {
  std::string_view text = id != nullptr ? id : "";
  constexpr std::string_view suffix = ".desktop";
  if (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
    text.remove_suffix(suffix.size());
  }
  return text;
}

struct AppList {
  GList* list = g_app_info_get_all();
  ~AppList() { g_list_free_full(list, g_object_unref); }
};

}  // namespace

std::optional<std::string> display_name(const std::string& exe_path, const std::optional<std::string>& wm_class,
                                        const std::optional<std::string>& wm_instance) {
  const AppList apps;
  const std::string_view exe_file = classify::file_name(exe_path);
  GAppInfo* by_wm_class = nullptr;
  GAppInfo* by_id = nullptr;
  GAppInfo* by_exec = nullptr;
  for (GList* item = apps.list; item != nullptr; item = item->next) {
    GAppInfo* app = G_APP_INFO(item->data);
    if (!G_IS_DESKTOP_APP_INFO(app)) continue;
    const char* startup_class = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(app));
    for (const auto& name : {wm_class, wm_instance}) {
      if (!name || name->empty()) continue;
      if (by_wm_class == nullptr && startup_class != nullptr && same_ascii_case(startup_class, *name)) by_wm_class = app;
      if (by_id == nullptr && same_ascii_case(id_stem(g_app_info_get_id(app)), *name)) by_id = app;
    }
    const char* executable = g_app_info_get_executable(app);
    if (by_exec == nullptr && executable != nullptr && !exe_file.empty() &&
        classify::file_name(executable) == exe_file) {
      by_exec = app;
    }
  }
  GAppInfo* chosen = by_wm_class != nullptr ? by_wm_class : by_id != nullptr ? by_id : by_exec;
  if (chosen == nullptr) return std::nullopt;
  const char* name = g_app_info_get_name(chosen);
  if (name == nullptr) return std::nullopt;
  const std::string_view trimmed = tavo_core::unicode::trim(name);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace tavo_platform::foreground::desktop_names
