# The two commands for a newcomer: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run sanitize clean windows test-windows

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

# Windows: the cross-built program and its installer in build-windows. Its tests run under wine
# in one fresh wine prefix per run; they use the simulator and the Linux bridge of $(BUILD_DIR).
WINDOWS_BUILD_DIR ?= build-windows

windows: deps
	@cmake -S . -B $(WINDOWS_BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DROOMCARD_HOST_BUILD_DIR=$(abspath $(BUILD_DIR)) $(WINDOWS_CMAKE_ARGS) >/dev/null
	@cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS)

test-windows: build windows
	@scripts/test-windows.sh $(WINDOWS_BUILD_DIR) $(JOBS)

clean:
	rm -rf $(BUILD_DIR) build-address build-thread $(WINDOWS_BUILD_DIR)
