# Thin wrapper around CMake; see README.md.
#
# build, install, uninstall and package are a packager's targets: they
# install nothing, and stop naming any build dependency that is missing.
# run, numoji, test and bench are for a developer's own machine and first
# install whatever is missing (scripts/install-deps): run and numoji only
# what building and running need, the others the test tools too.
BUILD ?= build
WEB_BUILD ?= build-web
WIN_BUILD ?= build-win
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The configure step compares the flags with the ones build/ was made with.
export CMAKE_FLAGS

.PHONY: all deps run-deps check-build-deps configure build run test lint numoji bench install uninstall package clean web serve-web bench-web windows
# Prerequisites in order: deps before build.
.NOTPARALLEL:

all: build

deps:
	@scripts/install-deps

run-deps:
	@scripts/install-deps run

check-build-deps:
	@scripts/install-deps --check build

# Configures afresh when CMAKE_FLAGS differ from the last successful
# configure's, so that removing a flag removes its effect too.
configure: check-build-deps
	@stamp='$(BUILD)/cmake-flags'; \
	if [ ! -f "$$stamp" ] || [ "$$(cat "$$stamp")" != "$$CMAKE_FLAGS" ] || [ ! -f '$(BUILD)/build.ninja' ]; then \
	  rm -f "$$stamp"; \
	  cmake --fresh -S . -B '$(BUILD)' -G Ninja $(CMAKE_FLAGS) && printf '%s\n' "$$CMAKE_FLAGS" >"$$stamp"; \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: run-deps build
	$(BUILD)/bin/toeizan

numoji: run-deps build
	$(BUILD)/bin/numoji

# A build/ configured before the test tools were installed has no tests:
# configure it again once they are there. The browser tests load web's site,
# the Windows tests the Windows build.
test: deps configure web windows
	@if [ -f $(BUILD)/tests-left-out ]; then cmake $(BUILD); fi
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Formatting and static checks (clang-format, clang-tidy); configuring is
# enough, nothing needs building.
lint: deps configure
	@scripts/lint $(BUILD) $(JOBS)

# In-process benchmarks, then the real game in a real window against a bare
# SDL window, under a private X server.
bench: deps build
	$(BUILD)/bin/toeizan-bench
	tests/run-in-xvfb /usr/bin/python3 bench/desktop_bench.py $(BUILD)/bin
	/usr/bin/python3 bench/replay_speed.py $(BUILD)/bin/toeizan-replay
	/usr/bin/python3 bench/text_mode_bench.py $(BUILD)/bin/numoji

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

# The Windows programs, zip and installer in $(WIN_BUILD)/, cross-compiled
# with MinGW-w64; the libraries they link are built once from Debian's
# sources, as the browser's are.
windows: deps
	scripts/build-win-deps $(WIN_BUILD)/deps
	@if [ ! -f $(WIN_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/packaging/windows/mingw-w64.cmake \
	    -DTOEIZAN_WIN_PREFIX=$(abspath $(WIN_BUILD))/deps/prefix; \
	fi
	cmake --build $(WIN_BUILD) -j $(JOBS)

serve-web: web
	scripts/serve-web $(WEB_BUILD)/site 8000

bench-web: web
	/usr/bin/python3 bench/web_bench.py $(WEB_BUILD)/site

# DESTDIR=DIR stages the installation under DIR, as packagers do.
install: build
	@packaging/install-tree install $(BUILD) $(PREFIX)

# Removes what make install put under the same DESTDIR and PREFIX.
uninstall:
	@packaging/install-tree uninstall $(BUILD) $(PREFIX)

# A Debian package in $(BUILD)/: sudo apt-get install ./$(BUILD)/toeizan_*.deb
package: build
	@scripts/install-deps --check package
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(WEB_BUILD) $(WIN_BUILD)
