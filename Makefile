# Thin wrapper around CMake; see README.md.
BUILD ?= build
WEB_BUILD ?= build-web
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test numoji bench install package clean web bench-web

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

# The browser site in $(WEB_BUILD)/site/, with Debian's emscripten, whose
# linker needs Debian's node modules.
web: deps
	@if [ ! -f $(WEB_BUILD)/CMakeCache.txt ]; then \
	  NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -G Ninja; \
	fi
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)

bench-web: web
	/usr/bin/python3 bench/web_bench.py $(WEB_BUILD)/site

# DESTDIR=DIR stages the installation under DIR, as packagers do.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package in $(BUILD)/: sudo apt-get install ./$(BUILD)/toeizan_*.deb
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(WEB_BUILD)
