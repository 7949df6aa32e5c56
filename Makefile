# Thin wrappers over scripts/ and CMake. `make run` and `make test` work on a fresh Debian 12.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLE_WERROR=ON

.PHONY: all deps configure build run test demo bench format assets clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The run folder holds the executable and its Data/ tree; Orvelle runs with it as working folder.
run: build
	cd $(BUILD)/run && ./orvelle

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: build
	tools/console-sim/demo $(BUILD)

bench: build
	bench/run $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

assets:
	scripts/make-assets

clean:
	rm -rf $(BUILD) build-assets
