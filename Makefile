# The two entry points of the README: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build demo test bench fuzz sanitize clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@bash scripts/demo.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD)/bin/huffman_bench bench/corpus/*.bin
	@$(BUILD)/bin/load_bench $(BUILD)/bin bench/corpus

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	@bash scripts/sanitize.sh

# Each fuzz target for FUZZ_SECONDS (60 by default), with clang and libFuzzer.
fuzz: deps
	@bash scripts/fuzz.sh

clean:
	rm -rf $(BUILD) build-asan build-fuzz demo
