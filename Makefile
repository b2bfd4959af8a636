# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
ADDR ?= 127.0.0.1:9373

.PHONY: deps configure build run desktop test bench clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/cmd/vantle-daemon/vantle-daemon serve -addr $(ADDR)

desktop: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vantle
	$(BUILD_DIR)/desktop/vantle

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/vantle_*_bench; do echo "== $$b"; $$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done
	@echo "== web/bench"; cd $(BUILD_DIR)/web && PATH="$${XDG_CACHE_HOME:-$$HOME/.cache}/vantle/node-20.20.2/bin:$$PATH" \
	  VANTLE_DAEMON=$(abspath $(BUILD_DIR))/cmd/vantle-daemon/vantle-daemon npm run --silent bench

clean:
	rm -rf $(BUILD_DIR)
