#pragma once
// The updater's one error type. It has no code and no translation key: callers and users see
// its English display text, a fixed sentence or the wrapped component's own text. Any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norr_plugin_updater {

struct UpdaterError {
  enum class Kind : std::uint8_t {
    EmptyEndpoints,
    Io,
    Json,
    ReleaseNotFound,
    FailedToDetermineExtractPath,
    Url,
    HttpClient,
    TargetNotFound,
    TargetsNotFound,
    Network,
    Minisign,
    Base64,
    SignatureUtf8,
    Extract,
    BinaryNotFoundInArchive,
    InvalidUpdaterFormat,
    Http,
    InvalidHeaderValue,
    InvalidHeaderName,
    FormatDate,
    InsecureTransportProtocol,
    SignedVersionMismatch,
    SignedVersionMissing,
    Shell,
  };

  Kind kind = Kind::EmptyEndpoints;
  // The wrapped component's text (Io, Json, Url, HttpClient, Minisign, Base64, Extract, Http,
  // Shell), the platform key (TargetNotFound), the message (Network), the undecoded text
  // (SignatureUtf8) or the signed version (SignedVersionMismatch).
  std::string detail;
  std::string announced;           // SignedVersionMismatch: the version the endpoint announced
  std::vector<std::string> keys;   // TargetsNotFound: the platform keys tried

  static UpdaterError of(Kind kind, std::string detail = {});
  // An operating-system error: its description, " (os error ", the number and ")".
  static UpdaterError io_errno(int number);
  // A JSON decoding error: the message, then " at line L column C" when the position is known
  // (line 0: a value decoded from a tree, which has none).
  static UpdaterError json(std::string_view message, std::size_t line = 0, std::size_t column = 0);
  static UpdaterError targets_not_found(std::vector<std::string> keys);
  static UpdaterError signed_version_mismatch(std::string signed_version, std::string announced);

  std::string text() const;
  // The display text as a JSON string, the form a failed command rejects with.
  std::string json_form() const;
};

}  // namespace norr_plugin_updater
