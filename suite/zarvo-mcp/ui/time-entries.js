// Time entries grouped by day, or the billing readiness by project; other node kinds that
// list_nodes returns as the grouped list.
(function () {
  var el = ZR.el;

  function figures(items) {
    return el("dl", { "class": "figures" }, items.map(function (f) {
      return el("div", { "class": "figure" }, el("dt", null, f[0]), el("dd", null, f[1]));
    }));
  }

  // As the row's head (readiness) a header cell scoped to the row, else a plain cell.
  function projectCell(name, id, client, asHead) {
    var label = ZR.str(name) || (ZR.str(id) !== "" && id !== "\u2014" ? id : ZR.t("noProject"));
    var clientLine = ZR.str(client) ? el("div", { "class": "meta" }, client) : null;
    return asHead ? el("th", { scope: "row" }, label, clientLine) : el("td", null, label, clientLine);
  }

  function statusBadge(status) {
    return status === "billed" ? el("span", { "class": "badge done" }, "\u2713 " + ZR.t(status))
      : el("span", { "class": "badge" }, ZR.t(status));
  }

  function entryOf(node) {
    var props = ZR.obj(node.props);
    var start = ZR.str(props.startTime) || ZR.str(node.timestamp);
    var minutes = typeof props.durationMinutes === "number" ? Math.round(props.durationMinutes)
      : typeof props.billedMinutes === "number" ? Math.round(props.billedMinutes) : 0;
    var billable = props.billable === true || props.billable === 1;
    var status = !billable ? "notBillable" : ZR.str(props.invoiceRef) !== "" ? "billed" : "unbilled";
    return {
      start: start, minutes: minutes, status: status,
      day: ZR.date(start, { dateStyle: "full" }) || ZR.t("noDate"),
      text: ZR.str(props.description) || ZR.str(node.title),
      project: node.projectName, client: node.client, projectId: props.engagementId
    };
  }

  function timeEntries(container, nodes) {
    var entries = nodes.filter(function (n) { return ZR.obj(n).type === "timeentry"; }).map(function (n) { return entryOf(ZR.obj(n)); });
    entries.sort(function (a, b) { return a.start < b.start ? 1 : a.start > b.start ? -1 : 0; });
    var total = 0;
    var unbilled = 0;
    entries.forEach(function (e) { total += e.minutes; if (e.status === "unbilled") unbilled += e.minutes; });
    container.appendChild(el("h1", null, ZR.t("entriesTitle")));
    container.appendChild(figures([[ZR.t("total"), ZR.hours(total)], [ZR.t("unbilled"), ZR.hours(unbilled)],
                                   [ZR.t("entries"), entries.length]]));
    if (entries.length === 0) {
      container.appendChild(el("p", { "class": "empty" }, ZR.t("noEntries")));
      return;
    }
    var days = [];
    var byDay = {};
    entries.forEach(function (e) {
      if (!Object.prototype.hasOwnProperty.call(byDay, e.day)) { byDay[e.day] = []; days.push(e.day); }
      byDay[e.day].push(e);
    });
    days.forEach(function (day) {
      var rows = byDay[day];
      var sum = rows.reduce(function (s, e) { return s + e.minutes; }, 0);
      container.appendChild(el("h2", null, day));
      container.appendChild(el("table", null,
        el("thead", null, el("tr", null, el("th", { scope: "col" }, ZR.t("start")), el("th", { scope: "col" }, ZR.t("description")),
          el("th", { scope: "col" }, ZR.t("project")), el("th", { scope: "col", "class": "num" }, ZR.t("duration")),
          el("th", { scope: "col" }, ZR.t("status")))),
        el("tbody", null, rows.map(function (e) {
          return el("tr", null, el("td", { "class": "tab" }, ZR.date(e.start, { timeStyle: "short" })),
            el("th", { scope: "row" }, e.text || ZR.t("noDescription")),
            projectCell(e.project, e.projectId, e.client, false), el("td", { "class": "num" }, ZR.hours(e.minutes)),
            el("td", null, statusBadge(e.status)));
        })),
        el("tfoot", null, el("tr", null, el("td", { colspan: 3 }, ZR.t("dayTotal")), el("td", { "class": "num" }, ZR.hours(sum)),
          el("td", null)))));
    });
  }

  function readiness(container, data) {
    var summary = ZR.obj(data);
    var ready = ZR.list(summary.ready).filter(function (r) { return r !== null && typeof r === "object" && !Array.isArray(r); });
    var currencies = [];
    var cents = {};
    var minutes = 0;
    ready.forEach(function (r) {
      var code = ZR.str(r.currency);
      if (!Object.prototype.hasOwnProperty.call(cents, code)) { cents[code] = 0; currencies.push(code); }
      cents[code] += typeof r.readyCents === "number" ? r.readyCents : 0;
      minutes += typeof r.readyMinutes === "number" ? r.readyMinutes : 0;
    });
    container.appendChild(el("h1", null, ZR.t("readyTitle")));
    container.appendChild(figures([[ZR.t("readyHours"), ZR.hours(minutes)]].concat(currencies.map(function (code) {
      return [ZR.t("readyAmount"), ZR.money(cents[code], code)];
    }))));
    if (ready.length === 0) {
      container.appendChild(el("p", { "class": "empty" }, ZR.t("nothingReady")));
    } else {
      container.appendChild(el("h2", null, ZR.t("byProject")));
      container.appendChild(el("table", null,
        el("thead", null, el("tr", null, el("th", { scope: "col" }, ZR.t("project")),
          el("th", { scope: "col", "class": "num" }, ZR.t("entries")), el("th", { scope: "col", "class": "num" }, ZR.t("duration")),
          el("th", { scope: "col", "class": "num" }, ZR.t("amount")))),
        el("tbody", null, ready.map(function (r) {
          return el("tr", null, projectCell(r.projectName, r.engagementId, r.client, true),
            el("td", { "class": "num" }, ZR.int(r.entryCount) === null ? 0 : ZR.int(r.entryCount)),
            el("td", { "class": "num" }, ZR.hours(r.readyMinutes)), el("td", { "class": "num" }, ZR.money(r.readyCents, r.currency)));
        }))));
    }
    var warnings = [["rateMissing", ZR.list(summary.rateMissing).length], ["unassigned", ZR.list(summary.unassigned).length]]
      .filter(function (w) { return w[1] > 0; });
    if (warnings.length > 0) {
      container.appendChild(el("ul", { "class": "warnings", role: "list" }, warnings.map(function (w) {
        return el("li", { role: "listitem" }, el("span", { "class": "badge warn" }, "\u26A0 " + ZR.tn(w[0], w[1])));
      })));
    }
    var scanned = ZR.int(summary.scanned);
    container.appendChild(el("p", { "class": "meta" }, ZR.tn("scanned", scanned === null ? 0 : scanned)));
  }

  ZR.start("time-entries", {
    en: {
      entriesTitle: "Time entries", total: "Tracked", unbilled: "Unbilled", entries: "Entries", noEntries: "No time entries.",
      noDate: "Without date", start: "Start", description: "Description", duration: "Duration", status: "Status",
      dayTotal: "Day total", noDescription: "No description", billed: "Billed", notBillable: "Not billable",
      readyTitle: "Ready to invoice", readyHours: "Ready", readyAmount: "Amount",
      nothingReady: "No billable time is waiting to be invoiced.", byProject: "By project", project: "Project",
      amount: "Amount", noProject: "No project", "rateMissing.one": "1 entry without a rate",
      "rateMissing.other": "{0} entries without a rate", "unassigned.one": "1 entry without a client",
      "unassigned.other": "{0} entries without a client", "scanned.one": "1 entry checked.",
      "scanned.other": "{0} entries checked.", otherTitle: "Items"
    },
    de: {
      entriesTitle: "Zeiteinträge", total: "Erfasst", unbilled: "Nicht abgerechnet", entries: "Einträge",
      noEntries: "Keine Zeiteinträge.", noDate: "Ohne Datum", start: "Beginn", description: "Beschreibung", duration: "Dauer",
      status: "Status", dayTotal: "Summe des Tages", noDescription: "Ohne Beschreibung", billed: "Abgerechnet",
      notBillable: "Nicht abrechenbar", readyTitle: "Bereit zur Abrechnung", readyHours: "Bereit", readyAmount: "Betrag",
      nothingReady: "Keine abrechenbare Zeit wartet auf eine Rechnung.", byProject: "Nach Projekt", project: "Projekt",
      amount: "Betrag", noProject: "Ohne Projekt", "rateMissing.one": "1 Eintrag ohne Stundensatz",
      "rateMissing.other": "{0} Einträge ohne Stundensatz", "unassigned.one": "1 Eintrag ohne Kunde",
      "unassigned.other": "{0} Einträge ohne Kunde", "scanned.one": "1 Eintrag geprüft.",
      "scanned.other": "{0} Einträge geprüft.", otherTitle: "Einträge"
    }
  }, function (container, data) {
    if (!Array.isArray(data)) {
      readiness(container, data);
      return;
    }
    var anyEntry = data.some(function (n) { return ZR.obj(n).type === "timeentry"; });
    if (data.length > 0 && !anyEntry) {
      container.appendChild(el("h1", null, ZR.t("otherTitle")));
      ZR.nodeGroups(container, data);
      return;
    }
    timeEntries(container, data);
  });
})();
