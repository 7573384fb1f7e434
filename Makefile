# Moonfold: the everyday commands. Each installs what it needs first.
PRESET ?= default
BUILD_DIR := $(if $(filter $(PRESET),default ci),build,build-$(PRESET))
JOBS ?= $(shell nproc)

.PHONY: deps configure build play test bench fuzz format format-check clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Opens the game window (or, until it exists, shows a computer game as text).
play: build
	@scripts/play $(BUILD_DIR) $(ARGS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 900

bench: build
	@scripts/bench $(BUILD_DIR)

# Builds the fuzz targets (clang, preset fuzz) and runs each for FUZZ_SECONDS (60), FUZZ_JOBS at once (1).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target moonfold-fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) scripts/fuzz build-fuzz $(TARGETS)

SOURCES = find src server tools tests bench \( -name '*.cpp' -o -name '*.h' \) -print0

format:
	@$(SOURCES) | xargs -0 -r clang-format -i

# Fails, naming each place, when a source is not formatted as .clang-format says.
format-check: deps
	@$(SOURCES) | xargs -0 -r clang-format --dry-run -Werror

clean:
	rm -rf build build-debug build-asan build-tsan build-fuzz
