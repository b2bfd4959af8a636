# The two commands of the README: `make run` and `make test`. Both install what is missing first.
# CI also runs `make test-asan`; `make fuzz` and `make fuzz-smoke` drive the fuzz targets.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
FUZZ_BUILD_DIR ?= build-fuzz
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
ADDR ?= 127.0.0.1:9373
TARGET ?= json
SECONDS ?= 600
FUZZ_TARGETS = json statements svg_reader svg_close html_import image zip_skills zip_shell figma_file kiwi \
               mcp_line router_path guard settings

# Every build compiles through ccache when it is installed (scripts/install-deps installs it).
# The cache lives outside the clone (ccache's own default, ~/.cache/ccache), and paths are taken
# relative to the clone and the build folder is left out of the hash, so a fresh clone
# elsewhere on the same machine, CI's included, reuses the objects of an earlier build.
# Looked up when a recipe runs, not when make reads this file: on a fresh machine ccache is only
# there once the deps step has installed it, and the first build should already use it.
CCACHE = $(shell command -v ccache 2>/dev/null)
LAUNCHER = $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true

# The sanitizer runs: leaks are reported (with the suppressions of cmake/lsan.supp), undefined
# behaviour stops the program. The sanitizer build's frames are several times larger than the
# plain build's, so the tests that walk the deepest trees the parsers accept get a larger
# stack than the 8 MB the plain build needs.
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0 \
          LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan.supp:print_suppressions=0 \
          UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(CURDIR)/cmake/ubsan.supp
SAN_STACK_KB ?= 65536

.PHONY: deps configure build run desktop test test-asan fuzz fuzz-smoke bench clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(LAUNCHER) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/cmd/vantle-daemon/vantle-daemon serve -addr $(ADDR)

desktop: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vantle
	$(BUILD_DIR)/desktop/vantle

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of its
# own. ASAN_SCOPE=all builds and runs everything; ASAN_SCOPE=parsers only the components that
# parse outside input (JSON, documents, SVG, Figma files, images, archives, settings) or hold the
# most pointers (the document store), with the replays of their fuzz targets; it leaves out
# whatever needs the interpreter and the servers, whose build alone is most of the tree. A
# machine with fewer than four cores gets the narrow scope by default: building and running
# everything twice does not fit CI's time there. ASAN_TESTS narrows either to a pattern (-R).
ASAN_SCOPE ?= $(if $(shell test $(JOBS) -lt 4 && echo narrow),parsers,all)
ASAN_COMPONENTS = json schema doc svgx figma assets zip trace netguard config settings
ASAN_FUZZ = json svg_reader svg_close figma_file kiwi zip_skills settings
ASAN_TARGETS = $(if $(filter parsers,$(ASAN_SCOPE)),\
  --target $(foreach c,$(ASAN_COMPONENTS),vantle_$(c)_test) $(foreach t,$(ASAN_FUZZ),vantle_fuzz_$(t)))
ASAN_LABELS = $(if $(filter parsers,$(ASAN_SCOPE)),\
  -L '^($(subst $(eval) ,|,$(strip $(ASAN_COMPONENTS) $(addprefix fuzz_,$(ASAN_FUZZ)))))$$')

test-asan: deps
	@echo "test-asan: scope $(ASAN_SCOPE)"
	@cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVANTLE_SANITIZE=ON $(LAUNCHER) >/dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) $(ASAN_TARGETS)
	@ulimit -s $(SAN_STACK_KB) && $(SAN_ENV) ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j $(JOBS) \
	  $(ASAN_LABELS) $(if $(ASAN_TESTS),-R '$(ASAN_TESTS)')

# One fuzz target under AFL++ (persistent mode, with the sanitizers; see fuzz/CMakeLists.txt)
# for SECONDS, starting from its seed corpus and resuming an earlier run of it. Findings land in
# $(FUZZ_BUILD_DIR)/afl/$(TARGET)/default/crashes; a reproducer that is kept goes to
# fuzz/crashes/$(TARGET)/, where ctest replays it.
fuzz: deps
	@command -v afl-fuzz >/dev/null || { echo "fuzz: afl-fuzz not found (Debian package afl++)" >&2; exit 1; }
	@cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVANTLE_SANITIZE=ON -DVANTLE_FUZZ=ON \
	  $(LAUNCHER) >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target vantle_fuzz_$(TARGET) vantle_fuzz_seeds
	@mkdir -p $(FUZZ_BUILD_DIR)/afl
	@ulimit -s $(SAN_STACK_KB) && \
	  AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1 AFL_AUTORESUME=1 AFL_NO_UI=1 \
	  ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:malloc_limit_mb=2048:detect_stack_use_after_return=0 \
	  UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:symbolize=0 \
	  afl-fuzz -i $(FUZZ_BUILD_DIR)/fuzz/seeds/$(TARGET) -o $(FUZZ_BUILD_DIR)/afl/$(TARGET) -m none -t 2000 \
	    -V $(SECONDS) -- $(FUZZ_BUILD_DIR)/fuzz/vantle_fuzz_$(TARGET) >$(FUZZ_BUILD_DIR)/afl/$(TARGET).log 2>&1 || \
	  { tail -20 $(FUZZ_BUILD_DIR)/afl/$(TARGET).log; exit 1; }
	@grep -E '^(execs_done|execs_per_sec|corpus_count|saved_crashes|saved_hangs) ' \
	  $(FUZZ_BUILD_DIR)/afl/$(TARGET)/default/fuzzer_stats | sed 's/^/$(TARGET): /'
	@n=$$(ls $(FUZZ_BUILD_DIR)/afl/$(TARGET)/default/crashes 2>/dev/null | grep -c '^id:'); \
	  if [ "$$n" -gt 0 ]; then echo "$(TARGET): $$n crashing inputs in $(FUZZ_BUILD_DIR)/afl/$(TARGET)/default/crashes" >&2; exit 1; fi

# Every target for 60 seconds under the sanitizers; CI leaves this out for time. Fails at the end
# when any target has crashing inputs.
fuzz-smoke:
	@failed=""; for t in $(FUZZ_TARGETS); do $(MAKE) --no-print-directory fuzz TARGET=$$t SECONDS=60 || failed="$$failed $$t"; done; \
	  if [ -n "$$failed" ]; then echo "fuzz-smoke: findings in$$failed" >&2; exit 1; fi

bench: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vantle_benches
	@for b in $(BUILD_DIR)/bench/vantle_*_bench; do echo "== $$b"; $$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done
	@echo "== web/bench"; cd $(BUILD_DIR)/web && PATH="$${XDG_CACHE_HOME:-$$HOME/.cache}/vantle/node-20.20.2/bin:$$PATH" \
	  VANTLE_DAEMON=$(abspath $(BUILD_DIR))/cmd/vantle-daemon/vantle-daemon npm run --silent bench

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
