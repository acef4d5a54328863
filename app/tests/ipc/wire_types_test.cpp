// The TypeScript types the page's generated file gives each value kind and record.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/json_fields.hpp"
#include "tavo_app/settings/enums.hpp"

using namespace tavo_app::json_fields;
using tavo_app::settings::Appearance;

namespace {

TEST(WireTypes, EachKindHasItsTypeScriptType) {
  const std::pair<std::string, std::string> cases[] = {
      {text().ts, "string"},
      {flag().ts, "boolean"},
      {decimal().ts, "number"},
      {sent_decimal().ts, "number"},
      {int32().ts, "number"},
      {uint64().ts, "number"},
      {instant().ts, "string"},
      {day().ts, "string"},
      {text_map().ts, "Record<string, string>"},
      {any_json().ts, "unknown"},
      {enumeration<Appearance>().ts, "'system' | 'light' | 'dark'"},
      {optional(text()).ts, "string | null"},
      {list(int32()).ts, "number[]"},
      {list(optional(text())).ts, "(string | null)[]"},
      {list(enumeration<Appearance>()).ts, "('system' | 'light' | 'dark')[]"},
      {optional(list(text())).ts, "string[] | null"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

struct Inner {
  std::string name;
};

struct Outer {
  std::string id;
  std::optional<std::string> note;
  std::vector<Inner> items;
  std::optional<double> rate;
  bool flag = false;
};

const Table<Inner>& inner_table() {
  static const Table<Inner> table{"Inner", {field<&Inner::name>("name", text())}};
  return table;
}

const Table<Outer>& outer_table() {
  static const Table<Outer> table{"Outer", {
      field<&Outer::id>("id", text()),
      field<&Outer::note>("note", optional(text())),
      field<&Outer::items>("items", list(record(inner_table))),
      required_into<&Outer::rate>("rate", decimal()),
      defaulted<&Outer::flag>("flag", flag()),
  }};
  return table;
}

TEST(WireTypes, ASentRecordListsEveryWrittenKeyAsPresent) {
  EXPECT_EQ(ts_interface(outer_table(), false),
            "export interface Outer {\n"
            "  id: string;\n"
            "  note: string | null;\n"
            "  items: Inner[];\n"
            "  rate: number | null;\n"
            "  flag: boolean;\n"
            "}\n");
}

TEST(WireTypes, AReceivedRecordMarksTheKeysThePageMayLeaveOut) {
  EXPECT_EQ(ts_interface(outer_table(), true),
            "export interface Outer {\n"
            "  id: string;\n"
            "  note?: string | null;\n"
            "  items: Inner[];\n"
            "  rate: number | null;\n"
            "  flag?: boolean;\n"
            "}\n");
}

}  // namespace
