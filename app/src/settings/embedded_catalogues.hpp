#pragma once
// The catalogue files' bytes, compiled in by the build (cmake/embed_texts.cmake).

#include <string_view>

namespace tavo_app::settings::embedded {

std::string_view german_document();
std::string_view english_document();

}  // namespace tavo_app::settings::embedded
