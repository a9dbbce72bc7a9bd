# The two entry points of the README: `make demo` and `make test`. Each build is a configure
# preset of CMakePresets.json, in the folder the preset names; the build's and the tests' full
# output goes to a log in that folder, and the terminal shows what a user reads: the demo's
# commentary, the tests' summary, and the end of a log that failed.
BUILD := build
WIN_BUILD := build-win
WEB_BUILD := build-web
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
# Runs a command with its output in a log: `$(call logged,LOG,COMMAND)`.
logged = bash scripts/logged.sh $(1) $(2)

.PHONY: deps configure build demo test bench fuzz sanitize compilers clean windows-deps windows web-deps \
        windows-test package windows-package tidy web web-screenshots

deps:
	@bash scripts/install-deps.sh

configure: deps
	@$(call logged,$(BUILD)/configure.log,cmake --preset default)

build: configure
	@echo "== Building in $(BUILD)/ (log: $(BUILD)/build.log)"
	@$(call logged,$(BUILD)/build.log,cmake --build $(BUILD) -j $(JOBS))

demo: build
	@bash scripts/demo.sh $(BUILD)

# The Debian package, build-package/quorvel_VERSION_ARCH.deb, from a build of the programs alone
# with the flags Debian's own packages are built with (dpkg-buildflags, every hardening feature),
# checked by lintian at its most pedantic; and the Windows zip, build-win/quorvel-VERSION-win64.zip.
package: deps
	@bash scripts/package.sh build-package $(JOBS)

windows-package: windows
	@cd $(WIN_BUILD) && cpack -G ZIP

# Every test: the Linux suite (the page's in the browser among them), then the Windows programs
# under Wine.
test: build windows web
	@bash scripts/run-tests.sh $(BUILD) $(JOBS)
	@JOBS=$(JOBS) bash scripts/wine-test.sh $(BUILD) $(WIN_BUILD)

# The Windows programs, cross-built with MinGW-w64 into $(WIN_BUILD)/bin, and their tests under
# Wine (which also need the Linux build, to compare with).
windows-deps:
	@bash scripts/install-deps.sh windows

windows: windows-deps
	@$(call logged,$(WIN_BUILD)/configure.log,cmake --preset windows)
	@echo "== Building the Windows programs in $(WIN_BUILD)/ (log: $(WIN_BUILD)/build.log)"
	@$(call logged,$(WIN_BUILD)/build.log,cmake --build $(WIN_BUILD) -j $(JOBS))

windows-test: build windows
	@JOBS=$(JOBS) bash scripts/wine-test.sh $(BUILD) $(WIN_BUILD)

# The web page, $(WEB_BUILD)/page/index.html: our libraries compiled to WebAssembly. Emscripten's
# optimiser runs on Node.js with Debian's acorn, which a Node.js not Debian's does not look for.
web-deps:
	@bash scripts/install-deps.sh web

web: web-deps
	@$(call logged,$(WEB_BUILD)/configure.log,cmake --preset web)
	@echo "== Building the web page in $(WEB_BUILD)/page/ (log: $(WEB_BUILD)/build.log)"
	@$(call logged,$(WEB_BUILD)/build.log,env NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS))

# Screenshots of the page and of a text on the calculator's screen, in headless Chromium, into
# docs/, and the page's size and speed as measured there.
web-screenshots: build web
	@/usr/bin/python3 web/tests/screenshots.py --page $(WEB_BUILD)/page --bin $(BUILD)/bin --docs docs

bench: build
	@$(BUILD)/bin/huffman_bench bench/corpus/*.bin --held-out bench/heldout/*.bin
	@$(BUILD)/bin/load_bench $(BUILD)/bin bench/corpus

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	@bash scripts/sanitize.sh

# Everything built as Release with GCC and with Clang, warnings as errors (builds only).
compilers: deps
	@JOBS=$(JOBS) bash scripts/compilers.sh

# clang-tidy over the sources, with the checks of .clang-tidy (every finding an error).
tidy: deps
	@JOBS=$(JOBS) bash scripts/tidy.sh

# Each fuzz target for FUZZ_SECONDS (60 by default), with clang and libFuzzer.
fuzz: deps
	@bash scripts/fuzz.sh

clean:
	rm -rf $(BUILD) $(WIN_BUILD) $(WEB_BUILD) build-asan build-fuzz build-release-gcc build-release-clang \
	  build-package demo
