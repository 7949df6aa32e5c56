# Thin wrappers over scripts/ and CMake. `make run` and `make test` work on a fresh Debian 12.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLE_WERROR=ON

# The sanitizer builds of the end-to-end tests that `make test` runs after the suite.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
SAN_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLE_WERROR=ON

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build app run test test-suite asan tsan demo bench fuzz format assets clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The application and its modules alone: what `make run` and `make demo` need, without the tests.
app: configure
	cmake --build $(BUILD) -j$(JOBS) --target orvelle

# The run folder holds the executable and its Data/ tree; Orvelle runs with it as working folder.
run: app
	cd $(BUILD)/run && ./orvelle

# The whole suite, then the end-to-end tests (the jobs' threads against a real peer) built with
# AddressSanitizer and UndefinedBehaviorSanitizer, then with ThreadSanitizer: any report fails.
test: test-suite asan tsan

test-suite: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) $(SAN_FLAGS) -DORVELLE_ASAN=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS) --target orvelle_e2e_tests
	rm -rf $(ASAN_BUILD)/sanitizer-reports
	(cd $(ASAN_BUILD) && ctest --output-on-failure -j$(JOBS) -L e2e) || { scripts/show-sanitizer-reports $(ASAN_BUILD)/sanitizer-reports; exit 1; }

tsan: deps
	cmake -S . -B $(TSAN_BUILD) $(SAN_FLAGS) -DORVELLE_TSAN=ON
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target orvelle_e2e_tests
	rm -rf $(TSAN_BUILD)/sanitizer-reports
	(cd $(TSAN_BUILD) && ctest --output-on-failure -j$(JOBS) -L e2e) || { scripts/show-sanitizer-reports $(TSAN_BUILD)/sanitizer-reports; exit 1; }

demo: app
	tools/console-sim/demo $(BUILD)

bench: build
	bench/run $(BUILD)

# libFuzzer targets, built with clang into their own folder and run one after another.
fuzz:
	scripts/install-deps --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLE_FUZZ=ON -DORVELLE_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzzers
	tests/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

assets:
	scripts/make-assets

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) build-assets
