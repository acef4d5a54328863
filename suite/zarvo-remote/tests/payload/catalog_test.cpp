#include "zarvo_remote/payload/catalog.hpp"

#include <gtest/gtest.h>

namespace zarvo_remote::payload {
namespace {

TEST(EncodeCatalogPayload, WritesEveryKeyInOrderWithAbsentValuesAsNull) {
  EXPECT_EQ(encode_catalog_payload(CatalogPayload{1765000000, {}, {}}),
            R"({"generatedAt":1765000000,"clients":[],"projects":[]})");
  const CatalogPayload payload{-1,
                               {{"c1", "Müller \"GmbH\""}, {"c2", ""}},
                               {{"p1", "Web", std::nullopt, std::nullopt}, {"p2", "App", "#ff0000", "c1"}}};
  EXPECT_EQ(encode_catalog_payload(payload),
            R"({"generatedAt":-1,"clients":[{"id":"c1","name":"Müller \"GmbH\""},{"id":"c2","name":""}],)"
            R"("projects":[{"id":"p1","name":"Web","color":null,"clientId":null},)"
            R"({"id":"p2","name":"App","color":"#ff0000","clientId":"c1"}]})");
}

}  // namespace
}  // namespace zarvo_remote::payload
