# The two commands for a newcomer: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# The build's own make runs below this one; its "Entering directory" lines are only noise.
MAKEFLAGS += --no-print-directory

.PHONY: all deps deps-run configure build programs test run package sanitize clean windows test-windows

all: build

# `make run` needs only the packages that build and run the programs; `make test` the rest too.
deps:
	@scripts/install-deps.sh test

deps-run:
	@scripts/install-deps.sh run

configure:
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS) >/dev/null

build: deps
	@$(MAKE) configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the bridge and the encoder simulator, for a first run.
programs: deps-run
	@$(MAKE) configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target roomcard-bridge encoder-sim

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

run: programs
	@scripts/run-with-simulator.sh $(BUILD_DIR)

# `make test` and `make run` stop at once, in one line and before any building, when a bridge
# (another `make run`, say) holds port 4444.
port_goals := $(filter test run,$(MAKECMDGOALS))
ifneq ($(port_goals),)
port_in_use := $(shell scripts/port-free.sh 4444 "make $(firstword $(port_goals))" 2>&1)
ifneq ($(port_in_use),)
$(error $(port_in_use))
endif
endif

# A Debian package of the programs with the systemd user unit, the autostart entry and the icon.
package: programs
	@cd $(BUILD_DIR) && cpack -G DEB >/dev/null && ls $(CURDIR)/$(BUILD_DIR)/*.deb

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

# libFuzzer targets under ASan+UBSan, built with clang in build-fuzz (the normal build keeps its
# compiler); each runs FUZZ_SECONDS from its seed corpus in fuzz/corpus. fuzz/README.md: longer runs.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= request_parser_fuzz percent_decoding_fuzz reply_matcher_fuzz settings_file_fuzz card_values_fuzz journal_records_fuzz
.PHONY: fuzz clean-fuzz
fuzz: deps
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DROOMCARD_FUZZ=ON -DROOMCARD_WITH_GUI=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@fuzz/run.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean-fuzz:
	rm -rf build-fuzz

# Windows: the cross-built program and its installer in build-windows. Its tests run under wine
# in one fresh wine prefix per run; they use the simulator and the Linux bridge of $(BUILD_DIR).
WINDOWS_BUILD_DIR ?= build-windows

windows: deps
	@cmake -S . -B $(WINDOWS_BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DROOMCARD_HOST_BUILD_DIR=$(abspath $(BUILD_DIR)) $(WINDOWS_CMAKE_ARGS) >/dev/null
	@cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS)

test-windows: build windows
	@scripts/test-windows.sh $(WINDOWS_BUILD_DIR) $(JOBS)


clean: clean-fuzz
	rm -rf $(BUILD_DIR) build-address build-thread $(WINDOWS_BUILD_DIR)
