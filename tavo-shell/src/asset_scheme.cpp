// The asset origin: requests on the shell's own scheme are answered from the provider.

#include <libsoup/soup.h>

#include "app_impl.hpp"
#include "tavo_core/log.hpp"

namespace tavo_shell {

namespace {

void finish_status(WebKitURISchemeRequest* request, int status, const char* reason) {
  static const char kBody[] = "";
  GInputStream* stream = g_memory_input_stream_new_from_data(kBody, 0, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, 0);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

bool is_html(std::string_view content_type) { return content_type.rfind("text/html", 0) == 0; }

// The provider's answer for a request path, made on a worker thread: decompressing an asset
// is work the main thread does not wait for.
struct Lookup {
  std::shared_ptr<const AssetProvider> assets;
  std::string path;
  std::optional<Asset> asset;
};

void look_up(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* lookup = static_cast<Lookup*>(data);
  lookup->asset = lookup->assets->get(lookup->path);
  g_task_return_boolean(task, TRUE);
}

void finish_lookup(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  auto* lookup = static_cast<Lookup*>(g_task_get_task_data(G_TASK(result)));
  if (!lookup->asset) {
    tavo_core::log::debug(kLogTarget, "asset not found: {}", lookup->path);
    finish_status(request, 404, "Not Found");
    g_object_unref(request);
    return;
  }
  const Asset& asset = *lookup->asset;
  GBytes* bytes = g_bytes_new(asset.bytes.data(), asset.bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (is_html(asset.content_type) && asset.content_security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", asset.content_security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  g_object_unref(request);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<App::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Only the one host of the origin is served.
  if (!uri || !is_asset_url(uri) || !impl->assets) {
    finish_status(request, 404, "Not Found");
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = asset_request_path(raw_path ? raw_path : "");

  // The request is finished on the main thread, where the task's callback runs.
  GTask* task = g_task_new(nullptr, nullptr, finish_lookup, g_object_ref(request));
  g_task_set_task_data(task, new Lookup{impl->assets, std::move(path), std::nullopt},
                       [](gpointer data) { delete static_cast<Lookup*>(data); });
  g_task_run_in_thread(task, look_up);
  g_object_unref(task);
}

}  // namespace

void register_asset_scheme(App::Impl& impl) {
  const std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(impl.context, scheme.c_str(), on_asset_request, &impl, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tavo_shell
