#include "tavo_app/settings/catalog.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tavo_app/settings/ui_language.hpp"
#include "tavo_app/surface/text.hpp"
#include "tavo_core/calc/l10n.hpp"

namespace tavo_app::settings {
namespace {

using surface::text::localized_format;
using tavo_core::calc::l10n::format_placeholders;

std::string text_of(std::string_view language, std::string_view key) {
  auto text = catalog_lookup(language, key);
  EXPECT_TRUE(text) << language << " has no text for " << key;
  return text.value_or("");
}

TEST(Catalog, EmbeddedDocumentsParseIntoFullTables) {
  const CatalogTables tables(ui_catalog());
  EXPECT_FALSE(tables.table("de").empty());
  EXPECT_EQ(tables.table("de").size(), tables.table("en").size());
  EXPECT_EQ(tables.table("de").at("common.cancel"), "Abbrechen");
  EXPECT_EQ(tables.table("en").at("common.cancel"), "Cancel");
}

TEST(Catalog, LanguageDeSelectsGermanAndEveryOtherLanguageEnglish) {
  EXPECT_EQ(translate("de", "timer.error.title"), "Fehler bei der Zeiterfassung");
  for (const char* language : {"en", "fr", "", "DE", "de-AT"}) {
    EXPECT_EQ(translate(language, "timer.error.title"), "Time Tracking Error") << language;
  }
}

TEST(Catalog, TranslatePrefersTheDesktopVariantAndTheSurfaceChainDoesNot) {
  EXPECT_EQ(translate("en", "backup.encryption.passwordSaveFailed"),
            "The password could not be saved to the system credential store.");
  EXPECT_EQ(translate("de", "backup.encryption.passwordSaveFailed"),
            "Passwort konnte nicht im Schlüsselbund des Systems gespeichert werden.");
  EXPECT_EQ(localized_format("en", "backup.encryption.passwordSaveFailed", {}),
            "The password could not be saved to the Keychain.");

  for (const char* language : {"de", "en"}) {
    const std::string key = "settings.general.startup.hint";
    EXPECT_EQ(translate(language, key), text_of(language, key + ".desktop")) << language;
    EXPECT_EQ(localized_format(language, key, {}), text_of(language, key)) << language;
    EXPECT_NE(text_of(language, key), text_of(language, key + ".desktop")) << language;
  }
}

TEST(Catalog, GermanMissesFallBackToEnglishAndMissesInBothGiveTheKey) {
  const std::string english(ui_catalog().english);
  const CatalogTables only_one_german_text({R"({"common.ok": "Gut"})", english});
  EXPECT_EQ(only_one_german_text.translate("de", "common.ok"), "Gut");
  EXPECT_EQ(only_one_german_text.translate("de", "common.cancel"), "Cancel");
  // The English desktop variant beats a German base text that lacks its own variant.
  const CatalogTables german_base_only(
      {R"({"backup.encryption.passwordSaveFailed": "Basis"})", english});
  EXPECT_EQ(german_base_only.translate("de", "backup.encryption.passwordSaveFailed"),
            "The password could not be saved to the system credential store.");

  for (const char* language : {"de", "en"}) {
    EXPECT_EQ(catalog_lookup(language, "no.such.key"), std::nullopt);
    EXPECT_EQ(translate(language, "no.such.key"), "no.such.key");
    EXPECT_EQ(localized_format(language, "no.such.key", {}), "no.such.key");
    // The surface chain fills the key as its template.
    EXPECT_EQ(localized_format(language, "no.such.%@.%lld", {std::string("x"), std::int64_t{7}}), "no.such.x.7");
  }
}

TEST(Catalog, AnUnparsableDocumentGivesAnEmptyTable) {
  const std::string english(ui_catalog().english);
  const std::vector<std::string> broken = {
      "",
      "{",
      R"({"common.ok": "Gut",})",
      R"({"common.ok": "Gut"} x)",
      R"({"common.ok": 1})",
      R"({"common.ok": null})",
      R"(["common.ok", "Gut"])",
      "{\"common.ok\": \"G\xff\"}",
  };
  for (const auto& document : broken) {
    EXPECT_TRUE(parse_catalog(document).empty()) << document;
    const CatalogTables broken_german({document, english});
    EXPECT_EQ(broken_german.translate("de", "common.ok"), "OK") << document;
    const CatalogTables broken_english({document, document});
    EXPECT_EQ(broken_english.translate("en", "common.ok"), "common.ok") << document;
  }
  EXPECT_EQ(parse_catalog("\n {\"a.b\": \"x\\ny\"}\n\n").at("a.b"), "x\ny");
}

TEST(Catalog, TablesAreBuiltOnceForThreadsThatAskAtOnce) {
  const CatalogTables tables(ui_catalog());
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<const CatalogTable*> seen(kThreads);
  std::vector<std::string> texts(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      texts[i] = tables.translate("de", "common.cancel");
      seen[i] = &tables.table("de");
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(texts[i], "Abbrechen");
    EXPECT_EQ(seen[i], seen[0]);
  }
}

TEST(Catalog, PluralPairsTakeOneForExactlyOne) {
  EXPECT_EQ(plural_key("main.kunden.projects", 1), "main.kunden.projects.one");
  for (std::int64_t count : {0, 2, -1, 11, 101}) {
    EXPECT_EQ(plural_key("main.kunden.projects", count), "main.kunden.projects.other") << count;
  }
  const auto filled = [](std::string_view language, std::int64_t count) {
    return format_placeholders(translate(language, plural_key("main.kunden.projects", count)),
                               {std::to_string(count)});
  };
  EXPECT_EQ(filled("en", 1), "1 project");
  EXPECT_EQ(filled("en", 0), "0 projects");
  EXPECT_EQ(filled("de", 1), "1 Projekt");
  EXPECT_EQ(filled("de", 3), "3 Projekte");
}

TEST(Catalog, ArgumentsFillTheTextsAsTheLanguagesPlaceThem) {
  struct Case {
    std::string language;
    std::string key;
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Positional forms let English name the application before the minutes.
      {"en", "nudgePanel.headline.forgotToStart.withApp", {"12", "Code"},
       "You’ve been working in Code for 12 min — with no timer running."},
      {"de", "nudgePanel.headline.forgotToStart.withApp", {"12", "Code"},
       "Du arbeitest seit 12 Min in Code – ohne laufenden Timer."},
      {"en", "main.batch.count", {"3", "2:15"}, "3 selected · 2:15"},
      // A lone percent sign followed by a blank stays as it is.
      {"en", "main.berichte.share", {"40"}, "40 % of the time"},
      {"de", "main.berichte.share", {"40"}, "40 % der Zeit"},
      // One argument for two placeholders: the second one stays empty.
      {"en", "backup.auto.failed", {"X"}, "Automatic backup failed (X): "},
      {"de", "menu.idleRecovery.messageMultiple", {"2", "10:00", "25"},
       "Tavo ließ 2 Timer weiter laufen, während du seit 10:00 (rund 25 Min) inaktiv warst. "
       "Wie soll diese Zeit verbucht werden?"},
      {"en", "startup.failed.message", {"disk full", "/tmp/tavo.log"},
       "Tavo couldn't load its data and will quit. Nothing was deleted.\n\ndisk full\n\nLog: /tmp/tavo.log"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_placeholders(translate(c.language, c.key), c.args), c.expected) << c.language << " " << c.key;
  }
  EXPECT_EQ(localized_format("en", "nudgePanel.headline.forgotToStart.withApp", {std::int64_t{12}, std::string("Code")}),
            "You’ve been working in Code for 12 min — with no timer running.");
  EXPECT_EQ(localized_format("de", "tray.running", {std::int64_t{2}, std::string("1:05")}), "Läuft gerade (2) · 1:05");
}

TEST(Catalog, TranslatorBindsTheLanguage) {
  const auto german = translator("de");
  EXPECT_EQ(german("common.ok"), "OK");
  EXPECT_EQ(german("reminder.title"), "Timer läuft noch");
  EXPECT_EQ(translator("en")("no.such.key"), "no.such.key");
}

TEST(Catalog, WorkingOnLabelTrimsTheNameOrUsesTheFallbackWord) {
  EXPECT_EQ(working_on_label("en", "  Website  "), "Working on Website");
  EXPECT_EQ(working_on_label("de", "\u00a0Website\u3000"), "Arbeit an Website");
  EXPECT_EQ(working_on_label("en", "   "), "Working on project");
  EXPECT_EQ(working_on_label("en", std::nullopt), "Working on project");
  EXPECT_EQ(working_on_label("de", std::nullopt), "Arbeit an Projekt");
}

// A machine that only answers environment questions.
class EnvironmentOnly final : public tavo_core::locale::SystemSource {
 public:
  explicit EnvironmentOnly(std::map<std::string, std::string, std::less<>> vars) : vars_(std::move(vars)) {}
  std::optional<std::string> env(std::string_view name) const override {
    const auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<tavo_core::locale::LocaleTimeInfo> locale_time_info(const std::string&) const override {
    return std::nullopt;
  }
  std::optional<std::string> read_file(const std::string&) const override { return std::nullopt; }
  std::optional<std::string> read_link(const std::string&) const override { return std::nullopt; }

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

TEST(UiLanguage, SettingsLanguageFirstThenTheSystemsFirstPreference) {
  struct Case {
    std::optional<std::string> setting;
    std::map<std::string, std::string, std::less<>> vars;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"de", {{"LANGUAGE", "en_US"}}, "de"},
      {"en", {{"LANGUAGE", "de_DE"}}, "en"},
      {std::nullopt, {{"LANGUAGE", "de_AT:en"}}, "de"},
      {std::nullopt, {{"LANGUAGE", "de-CH"}}, "de"},
      {std::nullopt, {{"LANGUAGE", "DE-de"}}, "de"},
      {std::nullopt, {{"LANGUAGE", "en_DE:de"}}, "en"},
      {std::nullopt, {{"LANGUAGE", "fr-FR"}}, "en"},
      {std::nullopt, {{"LANGUAGE", "nl"}}, "en"},
      {std::nullopt, {{"LANGUAGE", "d"}}, "en"},
      {std::nullopt, {}, "en"},
      // Without a LANGUAGE list the messages locale speaks.
      {std::nullopt, {{"LANG", "de_DE.UTF-8"}}, "de"},
      {std::nullopt, {{"LC_ALL", " "}, {"LC_MESSAGES", "de_CH.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "de"},
      {std::nullopt, {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, "en"},
      // Any other setting follows the system.
      {"De", {{"LANGUAGE", "en"}}, "en"},
      {"system", {{"LANGUAGE", "de"}}, "de"},
      {"de ", {}, "en"},
  };
  for (const auto& c : cases) {
    AppSettings settings;
    settings.language = c.setting;
    EXPECT_EQ(resolve_ui_language(settings, EnvironmentOnly(c.vars)), c.expected)
        << c.setting.value_or("(none)") << " / " << (c.vars.empty() ? "(no variables)" : c.vars.begin()->second);
  }
}

}  // namespace
}  // namespace tavo_app::settings
