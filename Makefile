# Front door: `make demo` and `make test` work on a fresh Debian 12 machine.
#   make deps            install what is missing (apt-get, only when needed)
#   make build           configure and build into build/
#   make test            deps, build, run every test (ctest's summary comes last)
#   make test SANITIZE=address,undefined   or   SANITIZE=thread
#   make demo            deps, build, run the bundled demo
#   make gui             deps, build, start the desktop program
#   make screenshot      deps, build, a PNG of the window after the demo (Xvfb)
#   make fuzz            build every fuzz target in fuzz/ with clang, run each for FUZZ_SECONDS, side by side
#   make bench           build and run the benchmarks
#   make format          apply .clang-format
#   make tidy            build, then clang-tidy over src/ (.clang-tidy)
#   make deps-windows    install the MinGW-w64 cross compiler and Wine
#   make qt-windows      build Qt for Windows from Debian's source (once per machine)
#   make deps-qt-windows install what building Qt for Windows needs
#   make windows         cross-build trelvani.exe and trelvani-cli.exe into build-windows/
#   make test-windows    deps, GoogleTest for Windows, cross build, every test under Wine
#   make screenshot-windows  a PNG of trelvani.exe under Wine (Xvfb, Japanese, COM1)
#
# Every build compiles through ccache, whose cache, like GoogleTest built for
# Windows, the clang-tidy results and the fuzz corpora, stays outside the clone
# in CACHE_DIR (~/.cache/trelvani): the next build on this machine, from any
# folder, reuses them. ctest runs TEST_JOBS tests at a time (one per core),
# the slowest first once their times are known.

SHELL := /bin/bash
SANITIZE ?=
WERROR ?= OFF
FUZZ_SECONDS ?= 60
BUILD_TYPE ?= RelWithDebInfo
# The builds here are for the tests, the demo and the packages: line tables
# (-g1) are all their backtraces and sanitizer reports need, and compile
# faster than full debug information. DEBUG_INFO=full for a debugger.
DEBUG_INFO ?= lines
TEST_JOBS ?= $(shell nproc)
CACHE_DIR ?= $(if $(HOME),$(HOME)/.cache,/var/cache)/trelvani

export CCACHE_DIR ?= $(CACHE_DIR)/ccache
# Paths below the clone are hashed relative to it, and the working directory
# not at all, so clones in different folders share their hits.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CCACHE_CMAKE := -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache

# The sanitizer builds, which only run the tests, compile each library's and
# test program's sources in batches (CMake's unity build): the headers they
# share, Qt's and GoogleTest's above all, are read once a batch, which halves
# the work. The build of the README's tests, the demo and the packages
# compiles every source on its own, as the Windows build does, so each file is
# still seen to stand alone. UNITY=ON or OFF chooses for any build.
ifeq ($(SANITIZE),)
  BUILD_DIR ?= build
  UNITY ?= OFF
else
  BUILD_DIR ?= build-$(subst $(comma),-,$(SANITIZE))
  BUILD_TYPE := Debug
  UNITY ?= ON
endif
comma := ,

PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libcli11-dev \
            libbenchmark-dev clang libclang-rt-dev clang-format clang-tidy \
            qt6-base-dev libgl-dev libqt6svg6 qt6-translations-l10n fonts-noto-cjk xvfb xauth xdotool imagemagick \
            locales libc-l10n ser2net python3-serial python3-pexpect python3-junitparser ccache \
            lrzsz

WINDOWS_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest libcli11-dev python3 ccache

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CLI := $(BUILD_DIR)/src/cli/trelvani-cli
GUI := $(BUILD_DIR)/src/ui/trelvani

.PHONY: all deps deps-windows deps-qt-windows qt-windows windows-googletest configure-windows windows wine-start test-windows screenshot-windows configure build test demo gui screenshot fuzz bench format tidy clean

all: build

# Installs the packages of $(1) that are missing (apt-get, only when needed).
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

deps-windows:
	$(call install_missing,$(WINDOWS_PACKAGES))

# The Windows cross build: build-windows/ holds the build, deps/ the
# libraries staged for Windows (GoogleTest, the header-only CLI11), and wine/
# the Wine prefix the tests run in.
WINDOWS_DIR := build-windows
WINDOWS_DEPS := $(CURDIR)/$(WINDOWS_DIR)/deps
WINDOWS_TOOLCHAIN := $(CURDIR)/cmake/toolchains/x86_64-w64-mingw32.cmake
WINDOWS_CMAKE := -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN) -DTRELVANI_WINDOWS_DEPS=$(WINDOWS_DEPS)
export WINEPREFIX := $(CURDIR)/$(WINDOWS_DIR)/wine
export WINEDEBUG := -all

# GoogleTest for Windows is built from Debian's sources once per machine, in
# CACHE_DIR under a key of its version, the cross compiler and the toolchain
# file, and copied into deps/ from there.
windows-googletest: deps-windows
	@key=$$( { dpkg-query -W -f='$${Version}' googletest; x86_64-w64-mingw32-g++-posix --version | head -n 1; \
	  cat $(WINDOWS_TOOLCHAIN); } | sha256sum | cut -c 1-16); \
	cached=$(CACHE_DIR)/googletest-windows/$$key; \
	if [ ! -f $$cached/lib/cmake/GTest/GTestConfig.cmake ]; then \
	  echo "Building GoogleTest for Windows into $$cached"; \
	  rm -rf $(WINDOWS_DIR)/googletest $$cached.partial && \
	  cmake -S /usr/src/googletest -B $(WINDOWS_DIR)/googletest $(WINDOWS_CMAKE) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_INSTALL_PREFIX=$$cached.partial > /dev/null && \
	  cmake --build $(WINDOWS_DIR)/googletest --target install > /dev/null && \
	  rm -rf $$cached && mv $$cached.partial $$cached || exit 1; \
	fi; \
	mkdir -p $(WINDOWS_DEPS) && cp -r $$cached/. $(WINDOWS_DEPS)/

$(WINDOWS_DEPS)/share/cmake/CLI11/CLI11Config.cmake:
	@mkdir -p $(WINDOWS_DEPS)/include $(WINDOWS_DEPS)/share/cmake
	@cp -r /usr/include/CLI $(WINDOWS_DEPS)/include/
	@cp -r /usr/share/cmake/CLI11 $(WINDOWS_DEPS)/share/cmake/

# Qt for Windows, built from Debian's source into CACHE_DIR once per machine
# (scripts/build_qt_windows.sh), for the desktop program trelvani.exe; with
# WINDOWS_GUI=OFF the Windows build makes trelvani-cli.exe alone, without it.
# The fonts are the ones the desktop's tests find Japanese text in under Wine.
WINDOWS_GUI ?= ON
QT_WINDOWS_PACKAGES := dpkg-dev qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-noto-cjk
ifeq ($(WINDOWS_GUI),ON)
  QT_WINDOWS := qt-windows
  WINDOWS_PROGRAMS := trelvani-cli trelvani
else
  QT_WINDOWS :=
  WINDOWS_PROGRAMS := trelvani-cli
endif

deps-qt-windows: deps-windows
	$(call install_missing,$(QT_WINDOWS_PACKAGES))

qt-windows: deps-qt-windows
	@scripts/build_qt_windows.sh $(CACHE_DIR)

configure-windows: deps-windows $(QT_WINDOWS) $(WINDOWS_DEPS)/share/cmake/CLI11/CLI11Config.cmake
	@qt=$$([ $(WINDOWS_GUI) = ON ] && scripts/build_qt_windows.sh --print-prefix $(CACHE_DIR)); \
	cmake -S . -B $(WINDOWS_DIR) $(WINDOWS_CMAKE) $(CCACHE_CMAKE) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DTRELVANI_DEBUG_INFO=$(DEBUG_INFO) -DTRELVANI_WERROR=$(WERROR) -DTRELVANI_GUI=$(WINDOWS_GUI) -DTRELVANI_WINDOWS_QT="$$qt" \
	  -DTRELVANI_TESTS=$(WINDOWS_TESTS) > /dev/null

# The programs, and the folder a Windows user runs them from:
# $(WINDOWS_DIR)/trelvani-win64 holds them with everything they need and
# nothing of the build.
windows: WINDOWS_TESTS := OFF
windows: configure-windows
	@cmake --build $(WINDOWS_DIR) --target $(WINDOWS_PROGRAMS)
	@rm -rf $(WINDOWS_DIR)/trelvani-win64
	@cmake --install $(WINDOWS_DIR) --prefix $(WINDOWS_DIR)/trelvani-win64 > /dev/null
	@echo "Windows programs in $(WINDOWS_DIR)/trelvani-win64"

# Runs the tests of build folder $(1) with ctest. ctest starts the tests that
# took longest first when it knows their times: they are kept in CACHE_DIR
# between runs, so that a clean clone's run does not end on its slowest test.
define run_ctest
costs=$(CACHE_DIR)/ctest-costs/$(notdir $(1)).txt; \
mkdir -p $(1)/Testing/Temporary $(CACHE_DIR)/ctest-costs; \
if [ -f $$costs ]; then cp $$costs $(1)/Testing/Temporary/CTestCostData.txt; fi; \
(cd $(1) && ctest -j $(TEST_JOBS) --output-on-failure --timeout 300); tests_status=$$?; \
cp $(1)/Testing/Temporary/CTestCostData.txt $$costs.new 2> /dev/null && mv $$costs.new $$costs; \
exit $$tests_status
endef

# Wine's services start before anything runs under Wine, and its server stays
# up until the end: started by a test instead, they would inherit ctest's
# output pipe and hold it open, and each program would wait for a new server.
# COM1 is mapped before they start, to the link the end-to-end test points at
# its pseudo-terminal, never to a device of this machine.
# The faces a Japanese Windows has are Noto's CJK faces of the host here.
WINE_FONT_REPLACEMENTS := "Yu Gothic UI=Noto Sans CJK JP" "Meiryo UI=Noto Sans CJK JP" "Meiryo=Noto Sans CJK JP" \
                          "MS UI Gothic=Noto Sans CJK JP" "MS Gothic=Noto Sans Mono CJK JP"

wine-start:
	@wineboot -i > /dev/null 2>&1 < /dev/null
	@wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d $(CURDIR)/$(WINDOWS_DIR)/com1 /f > /dev/null 2>&1 < /dev/null
	@for replacement in $(WINE_FONT_REPLACEMENTS); do \
	  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$${replacement%%=*}" /d "$${replacement#*=}" /f \
	    > /dev/null 2>&1 < /dev/null || exit 1; \
	done
	@wineserver -k; wineserver -w; wineserver -p > /dev/null 2>&1 < /dev/null
	@wine cmd /c exit > /dev/null 2>&1 < /dev/null

test-windows: WINDOWS_TESTS := ON
test-windows: deps-windows windows-googletest configure-windows wine-start
	@cmake --build $(WINDOWS_DIR); status=$$?; \
	if [ $$status = 0 ]; then ($(call run_ctest,$(WINDOWS_DIR))); status=$$?; fi; \
	wineserver -k; exit $$status

# trelvani.exe under Wine on a 1366 x 768 Xvfb screen, Japanese, with COM1 on
# a pseudo-terminal and the demo running: $(WINDOWS_DIR)/screenshot.png.
screenshot-windows: windows wine-start
	$(call install_missing,xvfb xauth xdotool imagemagick locales python3)
	@scripts/screenshot_windows.sh $(WINDOWS_DIR) $(WINDOWS_DIR)/screenshot.png

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CCACHE_CMAKE) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DTRELVANI_SANITIZE="$(SANITIZE)" -DTRELVANI_DEBUG_INFO=$(DEBUG_INFO) -DTRELVANI_WERROR=$(WERROR) \
	  -DCMAKE_UNITY_BUILD=$(UNITY) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR)

test: build
	@$(call run_ctest,$(BUILD_DIR))

demo: build
	@echo "== The example scripts compile:"
	@for script in examples/*.scr; do $(CLI) compile "$$script" > /dev/null || exit 1; echo "   $$script"; done
	@echo "== examples/demo.scr on the built-in loopback port:"
	@$(CLI) run --port loopback --timeout 30 examples/demo.scr

gui: build
	@$(GUI)

screenshot: build
	@scripts/screenshot.sh $(GUI) $(BUILD_DIR)/screenshot.png

# Every fuzz target in fuzz/, each for FUZZ_SECONDS, on a corpus in
# CACHE_DIR that grows from run to run; FUZZ_SEEDS_<target> names a folder of
# first inputs.
FUZZERS := $(basename $(notdir $(wildcard fuzz/*_fuzzer.cpp)))
FUZZ_SEEDS_compiler_fuzzer := examples

fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja $(CCACHE_CMAKE) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTRELVANI_FUZZ=ON -DTRELVANI_DEBUG_INFO=$(DEBUG_INFO) > /dev/null
	@cmake --build build-fuzz --target $(FUZZERS)
	@$(MAKE) --no-print-directory --output-sync -j $$(nproc) $(addprefix fuzz-run-,$(FUZZERS))

# One fuzz target for FUZZ_SECONDS; `make fuzz` runs them side by side, one
# per core, each with its own corpus and its output kept together.
fuzz-run-%:
	@echo "== $* for $(FUZZ_SECONDS) s"
	@mkdir -p $(CACHE_DIR)/fuzz-corpus/$*
	@build-fuzz/fuzz/$* -max_total_time=$(FUZZ_SECONDS) -max_len=4096 $(CACHE_DIR)/fuzz-corpus/$* $(FUZZ_SEEDS_$*)

bench: build
	@for b in $(BUILD_DIR)/bench/*/*_bench; do echo "== $$b"; $$b; done

# The serial link's end-to-end benchmarks (pty pairs, beside their baselines),
# three runs each, and their results table: see bench/README.md.
.PHONY: bench-link
bench-link: build
	@bench/link/run_link_benchmarks.sh $(BUILD_DIR) 3

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

tidy: build
	@TIDY_CACHE=$(CACHE_DIR)/clang-tidy scripts/tidy.sh $(BUILD_DIR)

clean:
	rm -rf build build-* 

# Packages. `make package` makes the Debian package trelvani_<version>_amd64.deb
# in $(BUILD_DIR)/ (CPack; the dependencies read from the programs by
# dpkg-shlibdeps, the manual pages made by scdoc); `make check-package` also
# checks it with lintian, installs it, uses it and purges it
# (scripts/check_package.sh). `make package-windows` makes
# trelvani-<version>-win64.zip in $(WINDOWS_DIR)/ from the cross build, and
# `make check-package-windows` unpacks it into an empty folder and runs it
# there under Wine.
PACKAGES += dpkg-dev lintian scdoc bash-completion man-db
WINDOWS_PACKAGES += unzip

.PHONY: package check-package package-windows check-package-windows

# A build folder configured already is packaged as it is configured (make test
# WERROR=ON before it builds nothing again); another is configured first.
package: deps
	@[ -f $(BUILD_DIR)/CMakeCache.txt ] || $(MAKE) --no-print-directory configure
	@cmake --build $(BUILD_DIR)
	@cd $(BUILD_DIR) && cpack -G DEB

check-package: deps
	@scripts/check_package.sh $(BUILD_DIR)

package-windows: windows
	@cd $(WINDOWS_DIR) && cpack -G ZIP

check-package-windows: package-windows wine-start
	@scripts/check_package_windows.sh $(WINDOWS_DIR) $(WINDOWS_GUI); status=$$?; wineserver -k; exit $$status
