# Wraps CMake. `make run` builds and starts the program; `make test` builds and runs every test,
# in the normal build and again in a build with the address and undefined-behaviour sanitizers.
.PHONY: deps build build-sanitizers run test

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
