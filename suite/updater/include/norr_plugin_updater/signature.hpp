#pragma once
// Proves that a downloaded package was signed by the update key, and for the version the
// endpoint announced: a minisign verification (legacy and pre-hashed Ed25519, the trusted
// comment under the global signature) followed by the signed-version rule on the trusted
// comment's "version:" field. Pure and stateless; any thread, several at once.

#include <string>
#include <string_view>

#include "norr_plugin_updater/error.hpp"
#include "tavo_core/result.hpp"

namespace norr_plugin_updater {

// `signature` and `pubkey` are base64 (canonical RFC 4648 with padding) of a minisign signature
// file and public key file. Reads only its arguments and copies nothing of the package.
tavo_core::Result<void, UpdaterError> verify_signature(std::string_view package, std::string_view signature,
                                                        std::string_view pubkey, std::string_view announced_version,
                                                        bool require_signed_version);

// Strict base64: the standard alphabet, the padding the length calls for, no bits beyond the
// encoded bytes. The error is the decoder's text ("Invalid padding", ...).
tavo_core::Result<std::string, std::string> decode_base64(std::string_view text);

}  // namespace norr_plugin_updater
