# Wraps CMake. `make run` builds and starts the program; `make test` builds and runs every test,
# in the normal build and again in a build with the address and undefined-behaviour sanitizers.
# `make fuzz` runs each fuzz target for FUZZ_SECONDS; `make bench` measures speed and memory.
FUZZ_SECONDS ?= 30
FUZZ_TARGETS := number_text format_list untrusted_bytes heif jpeg_segments hevc_decoder av1_decoder \
    loader
.PHONY: deps build build-sanitizers run test fuzz bench

deps:
	./scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $$(nproc)

build-sanitizers: deps
	cmake --preset sanitizers
	cmake --build --preset sanitizers -j $$(nproc)

run: build
	./build/tiravel

test: build build-sanitizers
	ctest --preset default
	ctest --preset sanitizers

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $$(nproc)
	for target in $(FUZZ_TARGETS); do \
	    mkdir -p build-fuzz/corpus/$$target && \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/library-leaks.supp \
	    ./build-fuzz/fuzz/$${target}_fuzz -max_total_time=$(FUZZ_SECONDS) \
	        -artifact_prefix=build-fuzz/ build-fuzz/corpus/$$target fuzz/corpus/$$target \
	        || exit 1; \
	done

bench: build
	cmake --build --preset default --target tiravel_bench -j $$(nproc)
	./build/bench/tiravel_bench --benchmark_color=false
