# Thin wrapper around CMake; see README.md.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test numoji bench install package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/toeizan

numoji: build
	$(BUILD)/bin/numoji

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# In-process benchmarks, then the real game in a real window against a bare
# SDL window, under a private X server.
bench: build
	$(BUILD)/bin/toeizan-bench
	tests/run-in-xvfb /usr/bin/python3 bench/desktop_bench.py $(BUILD)/bin

# DESTDIR=DIR stages the installation under DIR, as packagers do.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package in $(BUILD)/: sudo apt-get install ./$(BUILD)/toeizan_*.deb
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
