# The README's commands. `make test` sets everything up on a fresh Debian machine and runs
# every test; `make run` does the same set-up and starts the application; `make bench` builds the benchmarks in release mode, runs them and ends with the table of the headline ones.
# The bench build allows WebDriver automation: the start-up benchmark drives the program through it.
BUILD ?= build
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 180
JOBS ?= $(shell nproc)

.PHONY: deps configure build test bench fuzz wire-types clean

deps:
	scripts/install-deps

# The test build keeps line tables only (-g1): backtraces and sanitizer reports still name files
# and lines, and it builds faster into a smaller folder. A plain Debug configure keeps full -g.
configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVO_DEBUG_INFO=lines

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Writes frontend/bridge/wire.gen.ts, the page's types, from the native field tables (commit it).
wire-types: configure
	cmake --build $(BUILD) -j $(JOBS) --target wire_types

# Sets up the machine, builds, and starts the application (one instance per user).
run: build
	$(BUILD)/app/tavo

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_BENCH=ON -DBUILD_TESTING=OFF -DTAVO_ALLOW_AUTOMATION=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@rm -f $(abspath $(BENCH_BUILD))/summary.tsv; \
	for b in $(BENCH_BUILD)/*/*_bench $(BENCH_BUILD)/*/*/*_bench; do \
	  [ -x "$$b" ] && TAVO_BENCH_SUMMARY=$(abspath $(BENCH_BUILD))/summary.tsv \
	    "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; \
	done; scripts/bench-summary $(abspath $(BENCH_BUILD))/summary.tsv

# Builds the libFuzzer targets with clang (ASan + UBSan) in their own folder and runs each for
# FUZZ_SECONDS; the corpus grows in $(FUZZ_BUILD)/corpus, crashes land in $(FUZZ_BUILD)/crashes.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_BUILD_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target tavo_app_ipc_fuzz tavo_app_deep_link_fuzz tavo_app_window_sizes_fuzz tavo_shell_uri_check_fuzz tavo_shell_autostart_entry_fuzz zarvo_graph_suite_text_fuzz tavo_storage_backup_file_fuzz zarvo_mcp_protocol_line_fuzz zarvo_mcp_statusline_input_fuzz zarvo_mcp_intent_answer_fuzz zarvo_remote_msg_fuzz zarvo_support_destination_fuzz tavo_webhooks_payload_timestamp_fuzz
	mkdir -p $(FUZZ_BUILD)/corpus/ipc_args $(FUZZ_BUILD)/corpus/deep_link $(FUZZ_BUILD)/corpus/window_sizes $(FUZZ_BUILD)/corpus/uri_check $(FUZZ_BUILD)/corpus/autostart_entry $(FUZZ_BUILD)/corpus/suite_text $(FUZZ_BUILD)/corpus/backup_file $(FUZZ_BUILD)/corpus/protocol_line $(FUZZ_BUILD)/corpus/statusline_input $(FUZZ_BUILD)/corpus/intent_answer $(FUZZ_BUILD)/corpus/remote_msg $(FUZZ_BUILD)/corpus/destination $(FUZZ_BUILD)/corpus/payload_timestamp $(FUZZ_BUILD)/crashes
	$(FUZZ_BUILD)/app/tavo_app_ipc_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
	  -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/ipc_args app/fuzz/corpus/ipc_args
	$(FUZZ_BUILD)/app/tavo_app_deep_link_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
	  -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/deep_link app/fuzz/corpus/deep_link
	$(FUZZ_BUILD)/app/tavo_app_window_sizes_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
	  -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/window_sizes app/fuzz/corpus/window_sizes
	$(FUZZ_BUILD)/suite/zarvo-graph/zarvo_graph_suite_text_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/suite_text
	$(FUZZ_BUILD)/tavo-storage/tavo_storage_backup_file_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/backup_file
	$(FUZZ_BUILD)/suite/zarvo-mcp/zarvo_mcp_protocol_line_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/protocol_line
	$(FUZZ_BUILD)/suite/zarvo-mcp/zarvo_mcp_statusline_input_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/statusline_input
	$(FUZZ_BUILD)/suite/zarvo-mcp/zarvo_mcp_intent_answer_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/intent_answer
	$(FUZZ_BUILD)/suite/zarvo-remote/zarvo_remote_msg_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/remote_msg
	$(FUZZ_BUILD)/suite/zarvo-support/zarvo_support_destination_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/destination
	$(FUZZ_BUILD)/tavo-webhooks/tavo_webhooks_payload_timestamp_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/payload_timestamp
	for f in uri_check autostart_entry; do \
	  $(FUZZ_BUILD)/tavo-shell/tavo_shell_$${f}_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	    -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus/$$f || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
