# Thin wrapper around CMake; see README.md.
BUILD ?= build
WEB_BUILD ?= build-web
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test numoji bench install package clean web serve-web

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

test: build web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bin/toeizan-bench

# DESTDIR=DIR stages the installation under DIR, as packagers do.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package in $(BUILD)/: sudo apt-get install ./$(BUILD)/toeizan_*.deb
package: build
	cd $(BUILD) && cpack -G DEB

# The browser build: a static site in $(WEB_BUILD)/site/ and the replay tool
# for node. The libraries it needs are built once from Debian's sources.
# emcc needs node's modules from Debian's node-* packages.
export NODE_PATH ?= /usr/share/nodejs
web: deps
	scripts/build-web-deps $(WEB_BUILD)/deps
	@if [ ! -f $(WEB_BUILD)/CMakeCache.txt ]; then \
	  emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel; \
	fi
	cmake --build $(WEB_BUILD) -j $(JOBS)

serve-web: web
	scripts/serve-web $(WEB_BUILD)/site 8000

clean:
	rm -rf $(BUILD) $(WEB_BUILD)
