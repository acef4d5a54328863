#include "json/ts_type.hpp"

#include "json/json_fields.hpp"

namespace tavo_app::json_fields {

namespace {

Kind<std::string> kind_for(std::type_identity<std::string>) { return text(); }
Kind<bool> kind_for(std::type_identity<bool>) { return flag(); }
Kind<double> kind_for(std::type_identity<double>) { return decimal(); }
Kind<std::int32_t> kind_for(std::type_identity<std::int32_t>) { return int32(); }
Kind<std::int64_t> kind_for(std::type_identity<std::int64_t>) { return int64(); }
Kind<std::uint8_t> kind_for(std::type_identity<std::uint8_t>) { return uint8(); }
Kind<std::uint16_t> kind_for(std::type_identity<std::uint16_t>) { return uint16(); }
Kind<std::uint32_t> kind_for(std::type_identity<std::uint32_t>) { return uint32(); }
Kind<std::uint64_t> kind_for(std::type_identity<std::uint64_t>) { return uint64(); }
Kind<tavo_core::Instant> kind_for(std::type_identity<tavo_core::Instant>) { return instant(); }
Kind<tavo_core::Date> kind_for(std::type_identity<tavo_core::Date>) { return day(); }

}  // namespace

template <PlainValue T>
std::string plain_ts() {
  return kind_for(std::type_identity<T>{}).ts;
}

template std::string plain_ts<std::string>();
template std::string plain_ts<bool>();
template std::string plain_ts<double>();
template std::string plain_ts<std::int32_t>();
template std::string plain_ts<std::int64_t>();
template std::string plain_ts<std::uint8_t>();
template std::string plain_ts<std::uint16_t>();
template std::string plain_ts<std::uint32_t>();
template std::string plain_ts<std::uint64_t>();
template std::string plain_ts<tavo_core::Instant>();
template std::string plain_ts<tavo_core::Date>();

}  // namespace tavo_app::json_fields
