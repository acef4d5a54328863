#include <fmt/format.h>

#include "norr_plugin_updater/signature.hpp"
#include "norr_plugin_updater/updater.hpp"
#include "transfer.hpp"

namespace norr_plugin_updater {

namespace {

std::string_view reason_phrase(long status) {
  switch (status) {
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

}  // namespace

tavo_core::Result<std::string, UpdaterError> Update::download(const ChunkCallback& on_chunk,
                                                              const FinishCallback& on_finish,
                                                              const std::atomic<bool>* cancelled) const {
  Headers request_headers = headers;
  if (!has_header(request_headers, "Accept")) request_headers.push_back({"Accept", "application/octet-stream"});
  auto settings = transfer::client_settings(config, timeout, proxy, no_proxy, ca_file);
  // Lifting the https rule is for the endpoints alone; a package always comes over https.
  settings.allow_plain_http = false;
  std::string package;
  const transfer::ChunkSink sink = [&](std::string_view chunk, std::optional<std::uint64_t> content_length) {
    if (on_chunk) on_chunk(chunk.size(), content_length);
    package.append(chunk);
  };
  auto response = transfer::get(download_url, request_headers, settings, cancelled, &sink);
  if (!response) return tavo_core::err(UpdaterError::of(UpdaterError::Kind::HttpClient, std::move(response).error()));
  if (response->status < 200 || response->status > 299) {
    return tavo_core::err(UpdaterError::of(
        UpdaterError::Kind::Network,
        fmt::format("Download request failed with status: {} {}", response->status, reason_phrase(response->status))));
  }
  if (on_finish) on_finish();
  TAVO_TRY(verify_signature(package, signature, config.pubkey, version, config.require_signed_version));
  return package;
}

}  // namespace norr_plugin_updater
