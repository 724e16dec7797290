# Front door: `make demo` and `make test` work on a fresh Debian 12 machine.
#   make deps            install what is missing (apt-get, only when needed)
#   make build           configure and build into build/
#   make test            deps, build, run every test (ctest's summary comes last)
#   make test SANITIZE=address,undefined   or   SANITIZE=thread
#   make demo            deps, build trelvani-cli alone, run the bundled demo
#   make gui             deps, build, start the desktop program
#   make screenshot      deps, build, a PNG of the window after the demo (Xvfb)
#   make fuzz            build every fuzz target in fuzz/ with clang, run each for FUZZ_SECONDS, side by side
#   make bench           build and run the benchmarks
#   make format          apply .clang-format
#   make tidy            build, then clang-tidy over src/ (.clang-tidy)
#   The Windows targets below live in windows.mk, which this file includes.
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

CLI := $(BUILD_DIR)/src/cli/trelvani-cli
GUI := $(BUILD_DIR)/src/ui/trelvani

.PHONY: all deps configure build test demo gui screenshot fuzz bench format tidy clean

all: build

# Installs the packages of $(1) that are missing (apt-get, only when needed;
# another apt-get or dpkg at work is waited for: scripts/install_missing.sh).
define install_missing
	@scripts/install_missing.sh $(1)
endef
deps:
	$(call install_missing,$(PACKAGES))

# The Windows cross build, its tests and its archive: windows.mk.
include windows.mk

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
configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CCACHE_CMAKE) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DTRELVANI_SANITIZE="$(SANITIZE)" -DTRELVANI_DEBUG_INFO=$(DEBUG_INFO) -DTRELVANI_WERROR=$(WERROR) \
	  -DCMAKE_UNITY_BUILD=$(UNITY) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR)

test: build
	@$(call run_ctest,$(BUILD_DIR))

# The demo runs the runner alone: only it is built, not the desktop program,
# the tests or the benchmarks.
demo: configure
	@cmake --build $(BUILD_DIR) --target trelvani-cli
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
# in $(PACKAGE_DIR)/ (CPack; the dependencies read from the programs by
# dpkg-shlibdeps, the manual pages made by scdoc); `make check-package` also
# checks it with lintian, installs it, uses it and purges it
# (scripts/check_package.sh). `make package-windows` makes
# trelvani-<version>-win64.zip in $(WINDOWS_DIR)/ from the cross build, and
# `make check-package-windows` unpacks it into an empty folder and runs it
# there under Wine.
PACKAGES += dpkg-dev lintian scdoc bash-completion man-db zsh

.PHONY: package check-package

# The package is built as Debian builds its own: in a folder of its own, with
# dpkg-buildflags' flags (every hardening feature, bind-now included) and no
# others (build type None), for the prefix /usr, and without the tests.
# Its programs are stripped, so no debug information is compiled.
PACKAGE_DIR ?= build-package

package: deps
	@export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g; \
	cmake -S . -B $(PACKAGE_DIR) -G Ninja $(CCACHE_CMAKE) -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  -DTRELVANI_TESTS=OFF -DTRELVANI_WERROR=$(WERROR) > /dev/null
	@cmake --build $(PACKAGE_DIR)
	@cd $(PACKAGE_DIR) && cpack -G DEB

check-package: deps
	@scripts/check_package.sh $(PACKAGE_DIR)
