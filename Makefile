# The two entry points of the README: `make demo` and `make test`.
BUILD ?= build
WIN_BUILD ?= build-win
JOBS ?= $(shell nproc)

.PHONY: deps configure build demo test bench fuzz sanitize compilers clean windows-deps windows \
        windows-test package windows-package

deps:
	@bash scripts/install-deps.sh

# Warnings are errors in every build made here (and so in CI); a plain CMake build only warns.
CMAKE_FLAGS ?= -DQUORVEL_WERROR=ON

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@bash scripts/demo.sh $(BUILD)

# The Debian package, build/quorvel_VERSION_ARCH.deb, and the Windows zip,
# build-win/quorvel-VERSION-win64.zip.
package: build
	@cmake --build $(BUILD) --target package

windows-package: windows
	@cd $(WIN_BUILD) && cpack -G ZIP

# Every test: the Linux suite, then the Windows programs under Wine.
test: build windows
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE wine
	@JOBS=$(JOBS) bash scripts/wine-test.sh $(BUILD) $(WIN_BUILD)

# The Windows programs, cross-built with MinGW-w64 into $(WIN_BUILD)/bin, and their tests under
# Wine (which also need the Linux build, to compare with).
windows-deps:
	@bash scripts/install-deps.sh windows

windows: windows-deps
	@cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)

windows-test: build windows
	@JOBS=$(JOBS) bash scripts/wine-test.sh $(BUILD) $(WIN_BUILD)

bench: build
	@$(BUILD)/bin/huffman_bench bench/corpus/*.bin --held-out bench/heldout/*.bin
	@$(BUILD)/bin/load_bench $(BUILD)/bin bench/corpus

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	@bash scripts/sanitize.sh

# Everything built as Release with GCC and with Clang, warnings as errors (builds only).
compilers: deps
	@JOBS=$(JOBS) bash scripts/compilers.sh

# Each fuzz target for FUZZ_SECONDS (60 by default), with clang and libFuzzer.
fuzz: deps
	@bash scripts/fuzz.sh

clean:
	rm -rf $(BUILD) $(WIN_BUILD) build-asan build-fuzz build-release-gcc build-release-clang demo
