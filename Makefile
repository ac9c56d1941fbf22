# Set-up, build and test in one command each. See README.md.
JOBS ?= $(shell nproc)
GEN  := -G Ninja

.PHONY: all run test build release bench fuzz deps clean

all: release

deps:
	@bash scripts/install-deps

release: deps
	@cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=Release -DKORVAN_TESTS=OFF -DKORVAN_BENCH=OFF \
	  -DKORVAN_BIN_DIR=$(CURDIR)/build/bin >/dev/null
	@cmake --build build/release -j $(JOBS)

build: release

# KORVAN5 without an instrument, in a scratch directory so that its data
# directory (DTK) stays out of the source tree.
run: release
	@mkdir -p build/run
	@cd build/run && ../bin/korvan5 3

test: deps
	@cmake -S . -B build/asan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DKORVAN_SANITIZE=ON -DKORVAN_BENCH=OFF >/dev/null
	@cmake --build build/asan -j $(JOBS)
	@cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 300

bench: release
	@cmake -S . -B build/bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DKORVAN_TESTS=OFF >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bin/bench_*; do echo "== $$b"; $$b; done

FUZZ_SECONDS ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzz_all
	@# New inputs go to build/fuzz/corpus/NAME; the committed seeds in fuzz/NAME/corpus are read.
	@for f in build/fuzz/bin/fuzz_*; do n=$$(basename $$f); d=fuzz/$${n#fuzz_}/corpus; \
	  o=build/fuzz/corpus/$${n#fuzz_}; mkdir -p $$o; \
	  echo "== $$n"; $$f -max_total_time=$(FUZZ_SECONDS) $$o $$d || exit 1; done

clean:
	rm -rf build
