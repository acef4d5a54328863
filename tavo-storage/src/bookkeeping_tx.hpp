#pragma once
// The write transactions of the store's own bookkeeping: saved filters, webhook configurations
// and deliveries, activity samples, open AI reviews and dismissed day-review proposals. Their
// store methods pass no suite container, so each runs the guarded write frame on its direct
// path; their tables carry no capture triggers, so the captured rows are always empty.

#include <cstdint>
#include <string>
#include <string_view>

#include "entry_tx.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/bookkeeping_inputs.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage {

// `name` is trimmed and checked by the store method; `now` is cut to milliseconds. A filter of
// the same name (trimmed, ignoring case) is overwritten in place, keeping its id and creation.
TxResult<tavo_core::SavedFilterRow> save_filter_tx(const Store& store, const std::string& name,
                                                   const SavedFilterInput& input, tavo_core::Instant now);
// Whether a row was deleted.
TxResult<bool> delete_saved_filter_tx(const Store& store, std::string_view id);

// Changes an existing configuration; Webhook NotFound when the id has none.
TxResult<tavo_core::WebhookConfig> save_webhook_tx(const Store& store, std::string_view id, const WebhookInput& input,
                                                   tavo_core::Instant now);
// Webhook NotFound when no row was deleted; the deliveries go with the configuration.
TxResult<std::monostate> delete_webhook_tx(const Store& store, std::string_view id);
TxResult<std::monostate> write_webhook_delivery_tx(const Store& store, const tavo_core::WebhookDelivery& delivery);
// Deletes delivered and failed deliveries created before the cutoff; gives how many.
TxResult<std::int64_t> prune_webhook_deliveries_tx(const Store& store, tavo_core::Instant cutoff);

// The sample's timestamp is stored cut to milliseconds; gives the sample with its row id.
TxResult<tavo_core::ActivitySample> insert_activity_sample_tx(const Store& store, const tavo_core::ActivitySample& sample);
TxResult<std::int64_t> prune_activity_samples_tx(const Store& store, tavo_core::Instant cutoff);

// TimeEntry NotFound when the entry is missing; replaces an earlier review of the entry whole.
TxResult<std::monostate> upsert_open_ai_review_tx(const Store& store, const OpenAiReview& review, tavo_core::Instant now);
TxResult<bool> delete_open_ai_review_tx(const Store& store, std::string_view entry_id);
// Sets or clears the dismissal of (day, key); true when a row was inserted or deleted.
TxResult<bool> dismiss_proposal_tx(const Store& store, std::string_view day, std::string_view key, bool dismissed,
                                   tavo_core::Instant now);

}  // namespace tavo_storage
