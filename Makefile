# Two commands matter: `make run` builds and starts the engine, `make test` runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-asan test-tsan bench bitbases bitbases-check release test-release clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

run: build
	./build/varnel

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The search-thread tests under ThreadSanitizer; the first report ends the process that made it.
test-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVARNEL_TSAN=ON
	cmake --build build-tsan -j $(JOBS) --target thread_tests
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" ctest --test-dir build-tsan -L threads --output-on-failure -j $(JOBS)

bench: build
	./build/varnel-tool bench

# Every 3- and 4-men endgame table into build/egbb/, beside the library egbbso.so: set the
# engine's "Bitbases Path" to that directory (with its final "/").
bitbases: build
	./build/varnel-tool bitbase generate build/egbb/

# Checks every stored position of every table in build/egbb/ (made by `make bitbases`) against
# its legal moves, then measures probes per second (minutes).
bitbases-check: build
	./build/bitbase_deep_check build/egbb/

# The build that ships, in build-release: link-time optimisation and a profile from a training
# run (bench and perft) of an instrumented build in the same directory. Every run starts afresh,
# so that no profile outlives the code it was taken from.
RELEASE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DVARNEL_LTO=ON
release:
	cmake -S . -B build-release $(RELEASE_FLAGS) -DVARNEL_PGO=generate
	find build-release -name '*.gcda' -delete
	cmake --build build-release -j $(JOBS) --target pgo-train
	cmake -S . -B build-release $(RELEASE_FLAGS) -DVARNEL_PGO=use
	cmake --build build-release -j $(JOBS)

test-release: release
	ctest --test-dir build-release --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-asan build-tsan build-release
