#include "navigation_policy.hpp"

#include "app_impl.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/plugins/opener.hpp"

namespace tavo_shell {

namespace {

void hand_to_opener(App::Impl& impl, const std::string& uri) {
  auto opener = impl.app.plugin<opener::OpenerPlugin>();
  if (!opener) {
    tavo_core::log::info(kLogTarget, "link {} not opened: no opener", uri);
    return;
  }
  opener->opener().open_url(uri, [uri](tavo_core::Result<void, std::string> result) {
    if (!result) tavo_core::log::info(kLogTarget, "link {} not opened: {}", uri, result.error());
  });
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* w = static_cast<WindowState*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  // Frames are held to the same rule, so no page of another origin ever runs in a window.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && loads_in_window(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // Only a link the user clicked leaves the program; a page's own redirects, forms and
  // scripted loads end here.
  const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                       webkit_navigation_action_is_user_gesture(action);
  if (clicked && !is_asset_url(uri)) {
    hand_to_opener(*w->impl, uri);
    return TRUE;
  }
  tavo_core::log::debug(kLogTarget, "navigation of window {} to {} refused", w->label, uri);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* w = static_cast<WindowState*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  w->committed_uri = uri ? uri : "";
  // A new document has listened to nothing yet.
  w->listened.clear();
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* w = static_cast<WindowState*>(data);
  w->committed_uri.clear();
  w->listened.clear();
}

}  // namespace

bool loads_in_window(std::string_view uri) {
  return is_asset_url(uri) || uri == "about:blank" || uri == "about:srcdoc";
}

void guard_navigation(WindowState& w) {
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), &w);
  g_signal_connect(w.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &w);
}

}  // namespace tavo_shell
