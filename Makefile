# The two commands for a newcomer: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run sanitize clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

run: build
	@scripts/run-with-simulator.sh $(BUILD_DIR)

# Sanitizer builds of the core's tests (those labelled "sanitize"; the Qt window is left out):
# SANITIZER=address (ASan+UBSan) or SANITIZER=thread (TSan).
sanitize: deps
	@cmake -S . -B build-$(SANITIZER) -DCMAKE_BUILD_TYPE=Debug -DROOMCARD_SANITIZE=$(SANITIZER) -DROOMCARD_WITH_GUI=OFF >/dev/null
	@cmake --build build-$(SANITIZER) -j $(JOBS)
	cd build-$(SANITIZER) && ctest --output-on-failure -j $(JOBS) --timeout 600 -L sanitize

# The whole test suite under CPU load: three busy loops per core, started and ended by the script.
.PHONY: stress-test
stress-test: build
	@scripts/stress-test.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) build-address build-thread
