#pragma once
// The value kinds that several files of the snapshot's field tables share.

#include "json/json_fields.hpp"
#include "tavo_app/settings/sections.hpp"

namespace tavo_app::ipc::tables::kinds {

// A record of the calculations: read by its table, written by its own writer.
template <class R>
json_fields::Kind<R> core_record(const json_fields::Table<R>& (*table)()) {
  return json_fields::Kind<R>{[table](const json_fields::Tree& value) { return json_fields::decode_with(table(), value); },
                              [](const R& value) { return json_fields::Json(value); }, nullptr, std::string(table().name)};
}

inline json_fields::Kind<settings::AppSettings> app_settings() {
  return json_fields::Kind<settings::AppSettings>{settings::AppSettings::decode_strict,
                                                  [](const settings::AppSettings& s) { return json_fields::Json(s); }, nullptr,
                                                  "AppSettings"};
}

}  // namespace tavo_app::ipc::tables::kinds
