// Suite search hits grouped by kind, each with its owning application.
ZR.start("search-results", {
  en: { title: "Search results", "count.one": "1 result", "count.other": "{0} results", none: "Nothing found." },
  de: { title: "Suchergebnisse", "count.one": "1 Treffer", "count.other": "{0} Treffer", none: "Nichts gefunden." }
}, function (container, data) {
  var nodes = ZR.list(data);
  container.appendChild(ZR.el("h1", null, ZR.t("title")));
  container.appendChild(ZR.el("p", { "class": "meta" }, ZR.tn("count", nodes.length)));
  if (nodes.length === 0) {
    container.appendChild(ZR.el("p", { "class": "empty" }, ZR.t("none")));
    return;
  }
  ZR.nodeGroups(container, nodes);
});
