# Wraps CMake: `make run` builds and starts the program, `make test` builds and runs every test.
.PHONY: deps configure build run test

deps:
	./scripts/install-deps

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default -j $$(nproc)

run: build
	./build/tiravel

test: build
	ctest --preset default
