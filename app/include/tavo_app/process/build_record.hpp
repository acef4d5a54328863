#pragma once
// Settings fixed when the program is built: the maker's update server and update-signing key,
// and the package format this program file was built for. Any thread.

#include <string_view>

namespace tavo_app::context {

// The host name of the update server (TAVO_UPDATE_HOST).
std::string_view update_host();
// Base64 of the two-line minisign public key file (TAVO_UPDATE_PUBKEY).
std::string_view update_public_key();
// "none", "deb", "rpm" or "appimage" (TAVO_BUNDLE_TYPE).
std::string_view bundle_type_record();

}  // namespace tavo_app::context
