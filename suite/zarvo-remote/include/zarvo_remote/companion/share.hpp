#pragma once
// The shared companion folder of the suite beside its pairings file: "apps" with every
// application's published public key ("<app>.pub") and listener port ("<app>.port"), and "sealed"
// with the pairing keys one application left sealed to another ("<pairing id>.<app>"). Every file
// is written atomically. All of it blocks on the file system: callers on the async runtime run
// it on its blocking pool; any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_remote/seal/seal.hpp"
#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::companion::share {

// Creates the folder with its "apps" and "sealed" and any missing parents; the folder, or the
// system's text.
tavo_core::Result<std::filesystem::path, std::string> ensure_folders(const std::filesystem::path& folder);

std::filesystem::path public_key_path(const std::filesystem::path& folder, wire::AppId app);
tavo_core::Result<void, std::string> write_public_key(const std::filesystem::path& folder, wire::AppId app,
                                                      const seal::Key& key);
// The trimmed file's key; none for a missing file or a text that is not one key.
std::optional<seal::Key> read_public_key(const std::filesystem::path& folder, wire::AppId app);
// The applications with a readable public key, in AppId order.
std::vector<wire::AppId> apps_with_public_key(const std::filesystem::path& folder);

// The trimmed decimal port 0 to 65535, one leading "+" allowed; none when missing or anything else.
std::optional<std::uint16_t> read_port(const std::filesystem::path& folder, wire::AppId app);
// The applications with a public key and a readable port, in AppId order.
std::vector<std::pair<wire::AppId, std::uint16_t>> app_ports(const std::filesystem::path& folder);
tavo_core::Result<void, std::string> write_port(const std::filesystem::path& folder, wire::AppId app,
                                                std::uint16_t port);
// A missing file counts as removed.
tavo_core::Result<void, std::string> remove_port(const std::filesystem::path& folder, wire::AppId app);

// "sealed/<id>.<app>" for an id of 1 to 64 ASCII hexadecimal digits; none for any other id.
std::optional<std::filesystem::path> sealed_path(const std::filesystem::path& folder, const std::string& pairing_id,
                                                 wire::AppId app);
// Whether the sealed file for the id and application exists as a regular file.
bool sealed_waiting(const std::filesystem::path& folder, const std::string& pairing_id, wire::AppId app);
// The file's bytes once it is read and deleted; none when either fails.
std::optional<std::vector<std::uint8_t>> take_sealed(const std::filesystem::path& folder,
                                                     const std::string& pairing_id, wire::AppId app);
// "invalid pairing id" for an id without a sealed path.
tavo_core::Result<void, std::string> write_sealed(const std::filesystem::path& folder, const std::string& pairing_id,
                                                  wire::AppId app, std::span<const std::uint8_t> bytes);
// Deletes the id's sealed files of every application; errors are ignored.
void remove_sealed(const std::filesystem::path& folder, const std::string& pairing_id);

}  // namespace zarvo_remote::companion::share
