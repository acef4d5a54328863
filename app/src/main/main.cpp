#include "tavo_app/main/main.hpp"

#include "tavo_app/json/enum_texts.hpp"

namespace tavo_app::surface::main {

namespace {

bool is_section_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool section_survives(ipc::MainPage page, std::string_view section) {
  if (!is_section_text(section)) return false;
  if (page == ipc::MainPage::kunden || page == ipc::MainPage::einstellungen) return true;
  if (section == "palette") return true;
  return page == ipc::MainPage::heute && section == "review";
}

}  // namespace

bool is_section_text(std::string_view section) {
  if (section.empty() || section.size() > 64) return false;
  for (char c : section) {
    if (!is_section_byte(c)) return false;
  }
  return true;
}

MainRoute normalize_route(const MainRoute& route) {
  MainRoute out;
  out.page = route.page;
  if (route.page == ipc::MainPage::einstellungen) out.pane = route.pane;
  if (route.section && section_survives(route.page, *route.section)) out.section = route.section;
  return out;
}

ipc::NavigatePayload navigate_payload(const MainRoute& route) {
  const MainRoute normal = normalize_route(route);
  return ipc::NavigatePayload{normal.page, normal.pane, normal.section};
}

std::string route_query(const MainRoute& route) {
  const MainRoute normal = normalize_route(route);
  std::string query = "page=" + std::string(enum_text(normal.page));
  if (normal.pane) query += "&pane=" + std::string(enum_text(*normal.pane));
  // Section text needs no escaping: letters, digits, "-" and "_" only.
  if (normal.section) query += "&section=" + *normal.section;
  return query;
}

MainRoute main_window_route(std::optional<ipc::MainPage> page, const std::optional<std::string>& section) {
  MainRoute route;
  route.page = page.value_or(ipc::MainPage::heute);
  if (!section) return route;
  // The day review cannot be asked for through this command.
  if (*section == "palette" || (route.page == ipc::MainPage::kunden && is_section_text(*section))) {
    route.section = section;
  }
  return route;
}

MainRoute settings_window_route(std::optional<ipc::SettingsTab> tab, const std::optional<std::string>& section) {
  MainRoute route;
  route.page = ipc::MainPage::einstellungen;
  route.pane = tab;
  if (section && is_section_text(*section)) route.section = section;
  return route;
}

MainRoute reports_route() { return MainRoute{ipc::MainPage::berichte, std::nullopt, std::nullopt}; }

ipc::PanelHideReason hide_reason_for(const MainRoute& route) {
  switch (route.page) {
    case ipc::MainPage::berichte:
      return ipc::PanelHideReason::open_reports;
    case ipc::MainPage::einstellungen:
      return ipc::PanelHideReason::open_settings;
    default:
      return ipc::PanelHideReason::open_main;
  }
}

}  // namespace tavo_app::surface::main
