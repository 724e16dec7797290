# The Windows part of the build, included by the Makefile: the MinGW-w64 cross
# build of trelvani.exe and trelvani-cli.exe, its tests under Wine, Qt for
# Windows, the screenshot under Wine and the Windows archive. It uses the
# Makefile's CACHE_DIR, ccache settings, BUILD_TYPE, DEBUG_INFO, WERROR and its
# install_missing and run_ctest.

.PHONY: deps-windows deps-qt-windows qt-windows windows-googletest configure-windows windows wine-start \
        test-windows screenshot-windows package-windows check-package-windows

# unzip: check-package-windows unpacks the archive; wixl builds the installer,
# msitools adds to it what wixl cannot write and reads it back; scdoc and
# groff (its HTML device) make the manual pages Windows gets as HTML.
WINDOWS_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest libcli11-dev python3 ccache unzip \
                    wixl msitools scdoc groff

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
# nothing of the build, stripped (the copied DLLs too).
windows: WINDOWS_TESTS := OFF
windows: configure-windows
	@cmake --build $(WINDOWS_DIR) --target $(WINDOWS_PROGRAMS)
	@rm -rf $(WINDOWS_DIR)/trelvani-win64
	@cmake --install $(WINDOWS_DIR) --prefix $(WINDOWS_DIR)/trelvani-win64 --strip > /dev/null
	@echo "Windows programs in $(WINDOWS_DIR)/trelvani-win64"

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

# The Windows archive and installer (see the Makefile's Packages):
# trelvani-VERSION-win64.zip and trelvani-VERSION-x64.msi, a per-user MSI
# (cmake/windows/trelvani.wxs).
package-windows: windows
	@cd $(WINDOWS_DIR) && cpack -G ZIP
	@scripts/package_msi.sh $(WINDOWS_DIR) $(WINDOWS_GUI)

check-package-windows: package-windows wine-start
	@scripts/check_package_windows.sh $(WINDOWS_DIR) $(WINDOWS_GUI); status=$$?; wineserver -k; exit $$status
