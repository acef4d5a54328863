// The page API: a script on every page of the asset origin, and the native end of its
// invoke channel.

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <atomic>

#include "app_impl.hpp"
#include "tavo_core/log.hpp"

namespace tavo_shell {

namespace {

// window.__tavoShell = {invoke(name, args) -> Promise, listen(event, handler) ->
// Promise<unlisten>, label}. The native side answers every call with an envelope
// {"ok": true, "value": ...} or {"ok": false, "error": ...}, so a refusal rejects with the
// error value itself (one text for a failed command).
constexpr const char* kPageApi = R"JS((function () {
  'use strict';
  if (window.__tavoShell) return;
  if (location.protocol !== '%SCHEME%:' || location.host !== 'localhost') return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavoShell;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var listeners = Object.create(null);
  function invoke(cmd, args) {
    var message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e && e.message || e));
    }
    return post(message).then(function (text) {
      var envelope = JSON.parse(text);
      if (envelope.ok) return envelope.value;
      throw envelope.error;
    });
  }
  function listen(event, fn) {
    event = String(event);
    return invoke('plugin:event|listen', { event: event }).then(function () {
      (listeners[event] = listeners[event] || []).push(fn);
      return function unlisten() {
        var list = listeners[event] || [];
        var i = list.indexOf(fn);
        if (i >= 0) list.splice(i, 1);
      };
    });
  }
  Object.defineProperty(window, '__tavoShellDeliver', {
    value: function (event, payload) {
      (listeners[event] || []).slice().forEach(function (fn) {
        try { fn({ event: event, payload: payload }); } catch (e) { console.error(e); }
      });
    }
  });
  Object.defineProperty(window, '__tavoShell', {
    value: Object.freeze({ invoke: invoke, listen: listen, label: %LABEL% })
  });
})();)JS";

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// The WebKit side of one pending call; touched on the main thread only. An answer that comes
// after the loop has ended is refused by the main-thread port and the call stays unanswered:
// the page is gone with the loop.
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;

  void answer(const std::string& envelope) {
    JSCValue* value = jsc_value_new_string(context, envelope.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
    reply = nullptr;
    context = nullptr;
  }
};

class PageReply final : public Reply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context, MainThreadPtr main) : main_(std::move(main)) {
    pending_ = std::make_shared<PendingReply>();
    pending_->reply = webkit_script_message_reply_ref(reply);
    pending_->context = JSC_CONTEXT(g_object_ref(context));
  }
  ~PageReply() override {
    if (!answered_.load()) send(R"({"ok":false,"error":"the command ended without an answer"})");
  }

  void resolve(std::string json_value) override {
    // Ordered: the page sees the keys in the order the command wrote them.
    auto parsed = nlohmann::ordered_json::parse(json_value, nullptr, false);
    if (parsed.is_discarded()) {
      reject(fmt::format("the result is no JSON: {}", json_value.substr(0, 80)));
      return;
    }
    nlohmann::ordered_json envelope{{"ok", true}, {"value", std::move(parsed)}};
    finish(envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

  void reject_json(std::string json_value) override {
    auto parsed = nlohmann::ordered_json::parse(json_value, nullptr, false);
    if (parsed.is_discarded()) parsed = json_value;
    nlohmann::ordered_json envelope{{"ok", false}, {"error", std::move(parsed)}};
    finish(envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

  bool answered() const override { return answered_.load(); }

 private:
  void finish(std::string envelope) {
    if (answered_.exchange(true)) return;  // a second answer is ignored
    send(std::move(envelope));
  }
  void send(std::string envelope) {
    (void)main_->post([pending = pending_, envelope = std::move(envelope)](App&) { pending->answer(envelope); });
  }

  MainThreadPtr main_;
  std::shared_ptr<PendingReply> pending_;
  std::atomic<bool> answered_{false};
};

}  // namespace

std::string page_api_script(std::string_view label) {
  std::string script = kPageApi;
  replace_all(script, "%SCHEME%", kAssetScheme);
  replace_all(script, "%LABEL%", json_string(label));
  return script;
}

void handle_page_message(WindowState& w, JSCValue* value, WebKitScriptMessageReply* reply) {
  App::Impl& impl = *w.impl;
  auto answer = std::make_shared<PageReply>(reply, jsc_value_get_context(value), impl.main);

  // The page that speaks is the one last committed: during a navigation the view's own
  // address already names the page that is only being requested.
  CallSource source{w.label, w.label, w.committed_uri, is_asset_url(w.committed_uri)};

  std::string text;
  if (jsc_value_is_string(value)) {
    char* raw = jsc_value_to_string(value);
    text = raw ? raw : "";
    g_free(raw);
  }
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    answer->reject("invalid invoke message");
    return;
  }
  const std::string key = message["cmd"].get<std::string>();
  const nlohmann::json args = message.contains("args") ? message["args"] : nlohmann::json::object();

  // The check comes first: a refused call reaches neither the dispatcher nor a plugin. With
  // no access control set, nothing is admitted.
  if (!impl.access || !impl.access->admits(key, source)) {
    tavo_core::log::debug(kLogTarget, "refused {} from window {} ({})", key, w.label, source.page_url);
    answer->reject(refusal_text(key));
    return;
  }

  const std::string args_json = args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  constexpr std::string_view kPluginPrefix = "plugin:";
  if (key.rfind(kPluginPrefix, 0) == 0) {
    const std::string rest = key.substr(kPluginPrefix.size());
    const auto bar = rest.find('|');
    if (bar == std::string::npos) {
      answer->reject(fmt::format("invalid shell operation {}", key));
      return;
    }
    ShellCall call{rest.substr(0, bar), rest.substr(bar + 1), args_json, source};
    if (handle_builtin_call(impl, call, answer)) return;
    for (const auto& plugin : impl.plugins) {
      if (!plugin->command_group().empty() && plugin->command_group() == call.group) {
        plugin->handle(impl.app, call, answer);
        return;
      }
    }
    answer->reject(fmt::format("plugin {} not found", call.group));
    return;
  }

  if (!impl.dispatcher) {
    answer->reject(fmt::format("command {} not found", key));
    return;
  }
  impl.dispatcher->dispatch(Invocation{key, args_json, source}, answer);
}

}  // namespace tavo_shell
