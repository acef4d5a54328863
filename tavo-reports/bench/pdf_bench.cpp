// The PDF timesheet of a month (60 entries) and of a year (600 entries): time and file size,
// beside Cairo alone drawing the same texts, shaped beforehand, in the same fonts and places
// into a PDF (no layout, fitting, fallback or substitution of ours in the timed loop). The
// ratio against that floor, measured in the same run, is the counter "vs_cairo".

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>

#include <chrono>
#include <map>

#include "loaded_font.hpp"
#include "pdf_support.hpp"
#include "tavo_reports/locale_fmt.hpp"

namespace {

using namespace tavo_reports;

const tavo_core::locale::Locale kLocale{"de-DE", true, 2};
const tavo_core::Date kCreated = tavo_core::Date::from_ymd(2026, 4, 2).value();

std::map<std::size_t, double> floor_seconds;  // per iteration, by entry count

cairo_status_t count_bytes(void* closure, const unsigned char*, unsigned int length) {
  *static_cast<std::size_t*>(closure) += length;
  return CAIRO_STATUS_SUCCESS;
}

struct PreparedText {
  const text::LoadedFont* font;
  float size;
  std::vector<cairo_glyph_t> glyphs;
};

// The row texts of the timesheet as glyph runs, pages broken where the timesheet breaks them.
std::vector<std::vector<PreparedText>> prepare(const pdf::Timesheet& sheet, const text::FontSet& fonts) {
  std::vector<std::vector<PreparedText>> pages(1);
  float y = 646.89f;
  auto add = [&](std::string_view content, float x, float at, text::ReportFont font, float size) {
    const auto chain = text::font_chain(fonts, font);
    for (const auto& run : text::layout_text(fonts, font, content, size, 0)) {
      PreparedText prepared{chain[run.font_index], size, {}};
      double pen = x;
      for (const auto& g : run.glyphs) {
        prepared.glyphs.push_back({g.id, pen, 841.89 - at});
        pen += g.x_advance * size;
      }
      x += run.width;
      pages.back().push_back(std::move(prepared));
    }
  };
  for (const auto& row : sheet.rows) {
    if (y < 116) {
      pages.emplace_back();
      y = 701.89f;
    }
    add(locale_fmt::format_pattern("dd.MM.y", row.start.date, 0, {}), 56, y - 11, text::ReportFont::SoraRegular, 9.5f);
    add(row.description, 136, y - 11, text::ReportFont::SoraRegular, 9.5f);
    add(locale_fmt::format_hours_minutes(row.minutes), 389.28f, y - 11, text::ReportFont::SoraRegular, 9.5f);
    add(locale_fmt::format_money(row.earnings, "EUR", "EUR", kLocale), 469.28f, y - 11, text::ReportFont::SoraRegular,
        9.5f);
    y -= 20;
  }
  return pages;
}

void CairoFloor(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto sheet = pdf::testing::sample_timesheet(count);
  const auto fonts = text::FontSet::build({}).value();
  const auto pages = prepare(sheet, fonts);
  std::size_t size = 0;
  double total = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    size = 0;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(count_bytes, &size, 595.28, 841.89);
    cairo_t* cr = cairo_create(surface);
    for (const auto& page : pages) {
      cairo_set_source_rgb(cr, 1, 1, 0.98);
      cairo_paint(cr);
      cairo_set_source_rgb(cr, 0.15, 0.13, 0.08);
      for (const auto& item : page) {
        cairo_set_font_face(cr, item.font->writer_font());
        cairo_set_font_size(cr, item.size);
        cairo_show_glyphs(cr, item.glyphs.data(), static_cast<int>(item.glyphs.size()));
      }
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  floor_seconds[count] = total / static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(size);
}

void Timesheet(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto sheet = pdf::testing::sample_timesheet(count);
  const pdf::testing::CatalogueTranslator translator(true);
  std::size_t size = 0;
  double total = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    auto bytes = pdf::render_timesheet(sheet, kLocale, translator, kCreated, {});
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!bytes.has_value()) {
      state.SkipWithError("the render failed");
      return;
    }
    size = bytes.value().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(size);
  if (const auto it = floor_seconds.find(count); it != floor_seconds.end() && it->second > 0) {
    state.counters["vs_cairo"] = total / static_cast<double>(state.iterations()) / it->second;
  }
}

// The floor runs first, so that each render can be set against it.
BENCHMARK(CairoFloor)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(Timesheet)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace
