# Front door: `make demo` and `make test` work on a fresh Debian 12 machine.
#   make deps            install what is missing (apt-get, only when needed)
#   make build           configure and build into build/
#   make test            deps, build, run every test (ctest's summary comes last)
#   make test SANITIZE=address,undefined   or   SANITIZE=thread
#   make demo            deps, build, run the bundled demo
#   make gui             deps, build, start the desktop program
#   make screenshot      deps, build, a PNG of the window after the demo (Xvfb)
#   make fuzz            build the compiler fuzzer with clang and run it for a bounded time
#   make bench           build and run the benchmarks
#   make format          apply .clang-format
#   make tidy            build, then clang-tidy over src/ (.clang-tidy)

SHELL := /bin/bash
SANITIZE ?=
WERROR ?= OFF
FUZZ_SECONDS ?= 60
BUILD_TYPE ?= RelWithDebInfo

ifeq ($(SANITIZE),)
  BUILD_DIR ?= build
else
  BUILD_DIR ?= build-$(subst $(comma),-,$(SANITIZE))
  BUILD_TYPE := Debug
endif
comma := ,

PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libcli11-dev \
            libbenchmark-dev clang clang-format clang-tidy \
            qt6-base-dev libgl-dev libqt6svg6 qt6-translations-l10n fonts-noto-cjk xvfb xauth xdotool imagemagick \
            locales libc-l10n ser2net python3-serial

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CLI := $(BUILD_DIR)/src/cli/trelvani-cli
GUI := $(BUILD_DIR)/src/ui/trelvani

.PHONY: all deps configure build test demo gui screenshot fuzz bench format tidy clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DTRELVANI_SANITIZE="$(SANITIZE)" -DTRELVANI_WERROR=$(WERROR) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --timeout 300

demo: build
	@echo "== The example scripts compile:"
	@for script in examples/*.scr; do $(CLI) compile "$$script" > /dev/null || exit 1; echo "   $$script"; done
	@echo "== examples/demo.scr on the built-in loopback port:"
	@$(CLI) run --port loopback --timeout 30 examples/demo.scr

gui: build
	@$(GUI)

screenshot: build
	@scripts/screenshot.sh $(GUI) $(BUILD_DIR)/screenshot.png

fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTRELVANI_FUZZ=ON > /dev/null
	@cmake --build build-fuzz --target compiler_fuzzer
	@mkdir -p build-fuzz/corpus
	@build-fuzz/fuzz/compiler_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  build-fuzz/corpus examples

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
	@scripts/tidy.sh $(BUILD_DIR)

clean:
	rm -rf build build-* 
