// The view side of the MCP Apps protocol shared by every zarvo view: the host talks JSON-RPC
// over postMessage; tool results arrive as notifications and are drawn as text nodes only.
var ZR = (function () {
  "use strict";
  var PROTOCOL = "2026-01-26";
  var APPS = { tavo: "Tavo", pelu: "pelu", ranvo: "ranvo", vux: "Vux" };
  var BASE = {
    en: {
      loading: "Waiting for the result…", noData: "No data.", untitled: "Untitled", hidden: "Details hidden",
      "kind.meeting": "Meetings", "kind.timeentry": "Time entries", "kind.invoice": "Invoices", "kind.offer": "Offers",
      "kind.expense": "Receipts", "kind.asset": "Fixed assets", "kind.call": "Calls", "kind.task": "Tasks",
      "kind.decision": "Decisions", "kind.other": "Other"
    },
    de: {
      loading: "Warte auf das Ergebnis …", noData: "Keine Daten.", untitled: "Ohne Titel", hidden: "Details verborgen",
      "kind.meeting": "Meetings", "kind.timeentry": "Zeiteinträge", "kind.invoice": "Rechnungen", "kind.offer": "Angebote",
      "kind.expense": "Belege", "kind.asset": "Anlagen", "kind.call": "Anrufe", "kind.task": "Aufgaben",
      "kind.decision": "Entscheidungen", "kind.other": "Sonstiges"
    }
  };
  var state = { nextId: 1, pending: {}, host: {}, result: null, render: null, view: "", strings: { en: {}, de: {} } };

  function own(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }
  function isObject(v) { return v !== null && typeof v === "object" && !Array.isArray(v); }
  function str(v) { return typeof v === "string" ? v : ""; }
  function int(v) { return typeof v === "number" && isFinite(v) ? Math.round(v) : null; }
  function list(v) { return Array.isArray(v) ? v : []; }
  function obj(v) { return isObject(v) ? v : {}; }

  function lang() {
    var locale = state.host.locale;
    return typeof locale === "string" && locale.toLowerCase().indexOf("de") === 0 ? "de" : "en";
  }
  function locale() {
    var wanted = state.host.locale;
    if (typeof wanted === "string") {
      try {
        if (Intl.DateTimeFormat.supportedLocalesOf([wanted]).length > 0) return wanted;
      } catch (e) { /* an invalid tag */ }
    }
    return "en";
  }
  function t(key) {
    var table = state.strings[lang()];
    var text = own(table, key) ? table[key] : own(state.strings.en, key) ? state.strings.en[key] : key;
    for (var i = 1; i < arguments.length; i++) text = text.split("{" + (i - 1) + "}").join(String(arguments[i]));
    return text;
  }
  function tn(key, count) { return t(key + (count === 1 ? ".one" : ".other"), count); }

  function append(node, child) {
    if (child === null || child === undefined || child === false) return;
    if (Array.isArray(child)) { child.forEach(function (c) { append(node, c); }); return; }
    if (typeof child === "string" || typeof child === "number") { node.appendChild(document.createTextNode(String(child))); return; }
    node.appendChild(child);
  }
  function el(tag, attributes) {
    var node = document.createElement(tag);
    var attrs = obj(attributes);
    Object.keys(attrs).forEach(function (name) { node.setAttribute(name, String(attrs[name])); });
    for (var i = 2; i < arguments.length; i++) append(node, arguments[i]);
    return node;
  }

  function hours(minutes) {
    var m = typeof minutes === "number" && isFinite(minutes) && minutes > 0 ? Math.round(minutes) : 0;
    var rest = m % 60;
    return Math.floor(m / 60) + ":" + (rest < 10 ? "0" : "") + rest + " h";
  }
  function date(text, options) {
    var d = new Date(str(text));
    if (isNaN(d.getTime())) return "";
    var opts = Object.assign({}, obj(options));
    if (typeof state.host.timeZone === "string") opts.timeZone = state.host.timeZone;
    try {
      return new Intl.DateTimeFormat(locale(), opts).format(d);
    } catch (e) {
      return d.toISOString().slice(0, 10);
    }
  }
  function money(cents, currency) {
    var code = str(currency) || "EUR";
    var value = (typeof cents === "number" && isFinite(cents) ? cents : 0) / 100;
    try {
      return new Intl.NumberFormat(locale(), { style: "currency", currency: code }).format(value);
    } catch (e) {
      return value.toFixed(2) + " " + code;
    }
  }
  function app(id) {
    var known = own(APPS, id);
    return el("span", { "class": "meta" },
      el("span", { "class": "dot " + (known ? id : "other"), "aria-hidden": "true" }),
      known ? APPS[id] : str(id));
  }
  function kindLabel(type) {
    var key = "kind." + type;
    return own(state.strings.en, key) || own(state.strings.de, key) ? t(key) : type;
  }
  function nodeGroups(container, nodes) {
    var groups = [];
    var byType = {};
    list(nodes).forEach(function (node) {
      var n = obj(node);
      var type = str(n.type) || "other";
      if (!own(byType, type)) { byType[type] = []; groups.push(type); }
      byType[type].push(n);
    });
    groups.forEach(function (type) {
      var members = byType[type];
      container.appendChild(el("h2", null, kindLabel(type), " ", el("span", { "class": "meta" }, "(" + members.length + ")")));
      container.appendChild(el("ul", { "class": "rows" }, members.map(function (n) {
        return el("li", null,
          el("span", { "class": "grow" },
            el("span", null, str(n.title) || t("untitled")),
            str(n.subtitle) ? el("span", { "class": "meta" }, " · " + str(n.subtitle)) : null,
            own(n, "redacted") ? el("span", null, " ", el("span", { "class": "badge" }, t("hidden"))) : null),
          n.timestamp ? el("span", { "class": "meta num" }, date(n.timestamp, { dateStyle: "medium" })) : null,
          app(str(n.app)));
      })));
    });
  }

  function send(message) { window.parent.postMessage(Object.assign({ jsonrpc: "2.0" }, message), "*"); }
  function request(method, params) {
    var id = state.nextId++;
    return new Promise(function (resolve, reject) {
      state.pending[id] = { resolve: resolve, reject: reject };
      send({ id: id, method: method, params: params });
    });
  }
  function notify(method, params) { send({ method: method, params: params }); }
  function sizeChanged() {
    var root = document.documentElement;
    notify("ui/notifications/size-changed", { width: Math.ceil(root.scrollWidth), height: Math.ceil(root.scrollHeight) });
  }

  // The only text a view shows is the tool's own text content.
  function payload(result) {
    var first = null;
    list(obj(result).content).some(function (c) {
      if (isObject(c) && c.type === "text" && typeof c.text === "string") { first = c.text; return true; }
      return false;
    });
    if (first === null) return { error: "" };
    if (result.isError === true) return { error: first };
    var data;
    try { data = JSON.parse(first); } catch (e) { return { error: first }; }
    if (isObject(data) && typeof data.error === "string") return { error: data.error };
    return { data: data };
  }
  function draw() {
    if (!state.render) return;
    var main = document.getElementById("app");
    while (main.firstChild) main.removeChild(main.firstChild);
    if (!state.result) {
      main.appendChild(el("p", { "class": "empty" }, t("loading")));
    } else {
      var p = payload(state.result);
      if (own(p, "error")) main.appendChild(el("p", { "class": "empty" }, p.error || t("noData")));
      else state.render(main, p.data);
    }
    sizeChanged();
  }

  var SAFE_NAME = /^--[a-z0-9-]+$/;
  var UNSAFE_VALUE = /url\s*\(|@\s*import/i;
  function applyHost(update) {
    if (!isObject(update)) return;
    Object.keys(update).forEach(function (k) { state.host[k] = update[k]; });
    if (update.theme === "light" || update.theme === "dark") document.documentElement.setAttribute("data-theme", update.theme);
    var styles = obj(update.styles);
    if (isObject(styles.variables)) {
      Object.keys(styles.variables).forEach(function (name) {
        var value = styles.variables[name];
        if (!SAFE_NAME.test(name) || typeof value !== "string" || UNSAFE_VALUE.test(value)) return;
        document.documentElement.style.setProperty(name, value);
      });
    }
    document.documentElement.setAttribute("lang", lang());
    draw();
  }

  window.addEventListener("message", function (event) {
    if (event.source !== window.parent) return;
    var m = event.data;
    if (!isObject(m) || m.jsonrpc !== "2.0") return;
    if (typeof m.method !== "string") {
      if (!own(state.pending, m.id)) return;
      var waiting = state.pending[m.id];
      delete state.pending[m.id];
      if (own(m, "error")) waiting.reject(m.error); else waiting.resolve(m.result);
      return;
    }
    var hasId = own(m, "id") && m.id !== null;
    if (m.method === "ui/notifications/tool-result") {
      state.result = isObject(m.params) ? m.params : {};
      draw();
    } else if (m.method === "ui/notifications/host-context-changed") {
      applyHost(m.params);
    } else if (m.method === "ui/resource-teardown") {
      if (hasId) send({ id: m.id, result: {} });
    } else if (hasId) {
      send({ id: m.id, error: { code: -32601, message: "Method not found" } });
    }
  });

  function start(view, strings, render) {
    var extra = obj(strings);
    ["en", "de"].forEach(function (l) { state.strings[l] = Object.assign({}, BASE[l], obj(extra[l])); });
    state.view = view;
    state.render = render;
    draw();
    if (typeof ResizeObserver === "function") new ResizeObserver(sizeChanged).observe(document.body);
    request("ui/initialize", { protocolVersion: PROTOCOL, appInfo: { name: "zarvo-" + view, version: "1" }, appCapabilities: {} })
      .then(function (answer) {
        applyHost(obj(answer).hostContext);
        notify("ui/notifications/initialized", {});
      }, function () {});
  }

  return {
    start: start, el: el, t: t, tn: tn, str: str, int: int, list: list, obj: obj, hours: hours, date: date,
    money: money, app: app, nodeGroups: nodeGroups, lang: lang
  };
})();
