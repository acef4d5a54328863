// Compiled with the library, without the tests' precompiled headers: the payload, settings and
// state headers that nearly every source of the program includes must not pull in the whole
// JSON library (it roughly doubles the compile time of each source that includes them).

#include "tavo_app/ipc/args_json.hpp"
#include "tavo_app/ipc/catalog_json.hpp"
#include "tavo_app/ipc/catalog_state.hpp"
#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/settings/enums.hpp"
#include "tavo_app/settings/sections.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/mini_timer_runtime.hpp"
#include "tavo_app/state/nudge_runtime.hpp"
#include "tavo_app/state/persisted_runtime.hpp"
#include "tavo_app/state/runtime_sections.hpp"
#include "tavo_core/json_writer.hpp"

#ifdef INCLUDE_NLOHMANN_JSON_HPP_
#error "a light header includes <nlohmann/json.hpp>; include <nlohmann/json_fwd.hpp> there instead"
#endif
