#pragma once
// What the import of the macOS edition's Core Data store knows of its entities, and the probe's
// small name tests. Every name compares byte for byte: no trimming, no case folding.

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavo_storage::backup::coredata {

struct KnownEntity {
  std::string_view entity;
  std::string_view table;
  std::span<const std::string_view> columns;  // without the bookkeeping Z_PK, Z_ENT, Z_OPT
  bool in_first_model = true;
};

namespace detail {
inline constexpr std::array<std::string_view, 11> kClientColumns = {
    "ZCOLOR", "ZCREATEDAT", "ZHOURLYRATE", "ZID", "ZISACTIVE", "ZNAME", "ZUPDATEDAT", "ZCURRENCYCODE",
    "ZROUNDINGINCREMENTMINUTES", "ZROUNDINGMODE", "ZZGORGID"};
inline constexpr std::array<std::string_view, 15> kProjectColumns = {
    "ZCREATEDAT", "ZPROJECTDESCRIPTION", "ZHOURLYRATE", "ZID", "ZISACTIVE", "ZNAME", "ZUPDATEDAT", "ZCLIENT",
    "ZBILLABLEDEFAULT", "ZROUNDINGINCREMENTMINUTES", "ZROUNDINGMODE", "ZZGENGAGEMENTID", "ZBUDGETAMOUNT",
    "ZBUDGETPERIOD", "ZBUDGETTYPE"};
inline constexpr std::array<std::string_view, 16> kTimeEntryColumns = {
    "ZCREATEDAT", "ZENTRYDESCRIPTION", "ZDURATION", "ZENDTIME", "ZID", "ZISMANUAL", "ZISRUNNING", "ZSTARTTIME",
    "ZUPDATEDAT", "ZCLIENT", "ZPROJECT", "ZBILLABLE", "ZLASTHEARTBEAT", "ZNOTES", "ZZGINVOICEREF", "ZFROZENEARNINGS"};
inline constexpr std::array<std::string_view, 10> kWebhookConfigColumns = {
    "ZCREATEDAT", "ZEVENTS", "ZID", "ZISACTIVE", "ZNAME", "ZRETRYATTEMPTS", "ZSECRET", "ZTIMEOUT", "ZUPDATEDAT", "ZURL"};
inline constexpr std::array<std::string_view, 11> kWebhookDeliveryColumns = {
    "ZATTEMPTS", "ZCREATEDAT", "ZEVENT", "ZID", "ZLASTATTEMPTAT", "ZNEXTRETRYAT", "ZPAYLOAD", "ZRESPONSEBODY",
    "ZRESPONSECODE", "ZSTATUS", "ZWEBHOOK"};
inline constexpr std::array<std::string_view, 3> kActivitySampleColumns = {"ZAPPBUNDLEID", "ZAPPNAME", "ZTIMESTAMP"};
}  // namespace detail

// The six entities, in this order.
inline constexpr std::array<KnownEntity, 6> KNOWN_ENTITIES = {{
    {"Client", "ZCLIENT", detail::kClientColumns, true},
    {"Project", "ZPROJECT", detail::kProjectColumns, true},
    {"TimeEntry", "ZTIMEENTRY", detail::kTimeEntryColumns, true},
    {"WebhookConfig", "ZWEBHOOKCONFIG", detail::kWebhookConfigColumns, true},
    {"WebhookDelivery", "ZWEBHOOKDELIVERY", detail::kWebhookDeliveryColumns, true},
    {"ActivitySample", "ZACTIVITYSAMPLE", detail::kActivitySampleColumns, false},
}};

// The tables every store of the first model has.
inline constexpr std::array<std::string_view, 3> FIRST_MODEL_TABLES = {"ZCLIENT", "ZPROJECT", "ZTIMEENTRY"};

bool has_z_name_column(std::span<const std::string> columns);
bool is_known_entity(std::string_view entity);
// The required names that are not found, in required order, duplicates kept.
std::vector<std::string> tables_not_found(std::span<const std::string_view> required, std::span<const std::string> found);

}  // namespace tavo_storage::backup::coredata
