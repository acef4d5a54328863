// One meeting: attendees, summary, action items and the transcript behind a disclosure.
(function () {
  var el = ZR.el;

  function clock(ms) {
    var total = Math.max(0, Math.floor((typeof ms === "number" && isFinite(ms) ? ms : 0) / 1000));
    var two = function (n) { return (n < 10 ? "0" : "") + n; };
    var text = two(Math.floor(total / 60) % 60) + ":" + two(total % 60);
    return total >= 3600 ? Math.floor(total / 3600) + ":" + text : text;
  }

  // A small reading of Markdown that only ever makes text nodes.
  function blocks(markdown) {
    var out = [];
    var bullets = null;
    markdown.split("\n").forEach(function (raw) {
      var line = raw.trim();
      var bullet = /^[-*]\s+(.*)$/.exec(line);
      if (bullet) {
        if (!bullets) { bullets = el("ul", { "class": "bullets" }); out.push(bullets); }
        bullets.appendChild(el("li", null, bullet[1]));
        return;
      }
      bullets = null;
      if (line === "") return;
      var heading = /^#{1,6}\s+(.*)$/.exec(line);
      out.push(heading ? el("h3", null, heading[1]) : el("p", null, line));
    });
    return out;
  }

  ZR.start("meeting-recap", {
    en: {
      attendees: "Attendees", summary: "Summary", noSummary: "No summary yet.", actions: "Action items",
      noActions: "No action items.", done: "Done", open: "Open", transcript: "Transcript", "segments.one": "1 segment",
      "segments.other": "{0} segments", minutes: "{0} min", noAttendees: "No attendees recorded."
    },
    de: {
      attendees: "Teilnehmende", summary: "Zusammenfassung", noSummary: "Noch keine Zusammenfassung.", actions: "Aufgaben",
      noActions: "Keine Aufgaben.", done: "Erledigt", open: "Offen", transcript: "Transkript", "segments.one": "1 Abschnitt",
      "segments.other": "{0} Abschnitte", minutes: "{0} Min.", noAttendees: "Keine Teilnehmenden erfasst."
    }
  }, function (container, data) {
    var m = ZR.obj(data);
    container.appendChild(el("h1", null, ZR.str(m.title) || ZR.t("untitled")));
    var duration = typeof m.durationSeconds === "number" && isFinite(m.durationSeconds) && m.durationSeconds !== 0
      ? [" · ", ZR.t("minutes", Math.round(m.durationSeconds / 60))] : null;
    container.appendChild(el("p", { "class": "meta" }, ZR.app("pelu"), " · ",
      ZR.date(m.startedAt, { dateStyle: "full", timeStyle: "short" }), duration));

    container.appendChild(el("h2", null, ZR.t("attendees")));
    var attendees = ZR.list(m.attendees).filter(function (a) { return typeof a === "string" && a !== ""; });
    container.appendChild(attendees.length > 0
      ? el("ul", { "class": "rows" }, attendees.map(function (a) { return el("li", null, a); }))
      : el("p", { "class": "empty" }, ZR.t("noAttendees")));

    container.appendChild(el("h2", null, ZR.t("summary")));
    var markdown = ZR.str(ZR.obj(m.summary).markdown);
    container.appendChild(markdown !== "" ? el("div", { "class": "read" }, blocks(markdown))
      : el("p", { "class": "empty" }, ZR.t("noSummary")));

    container.appendChild(el("h2", null, ZR.t("actions")));
    var items = ZR.list(m.actionItems).filter(function (i) { return i !== null && typeof i === "object" && !Array.isArray(i); });
    container.appendChild(items.length > 0
      ? el("ul", { "class": "rows" }, items.map(function (item) {
          var assignee = ZR.str(item.assignee);
          return el("li", null,
            el("span", { "class": "grow" }, ZR.str(item.text), assignee ? el("span", { "class": "meta" }, " · " + assignee) : null),
            item.done === true ? el("span", { "class": "badge done" }, "\u2713 " + ZR.t("done"))
              : el("span", { "class": "badge" }, ZR.t("open")));
        }))
      : el("p", { "class": "empty" }, ZR.t("noActions")));

    var segments = ZR.list(m.transcriptSegments);
    if (segments.length === 0) return;
    container.appendChild(el("details", null,
      el("summary", null, ZR.t("transcript"), " ", el("span", { "class": "meta" }, ZR.tn("segments", segments.length))),
      el("div", { "class": "read" }, segments.map(function (s) {
        var segment = ZR.obj(s);
        return el("p", null, el("span", { "class": "meta tab" }, clock(segment.startMs)), " ", ZR.str(segment.speaker), " ",
          ZR.str(segment.text));
      }))));
  });
})();
