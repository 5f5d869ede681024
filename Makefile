# Two commands matter: `make run` builds and starts the engine, `make test` runs every test.
# Both are the x86-64 Linux build; the 32-bit Linux and Windows builds have their own targets.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The version, as the engine names itself in its "id name" line.
VERSION := $(shell sed -n 's/.*"id name Varnel II \([0-9][0-9.]*\) QX".*/\1/p' src/protocol/uci.cpp)

.PHONY: all build run test test-asan test-tsan bench bitbases bitbases5 bitbases-check clean \
        build-linux32 test-linux32 test-linux32-all build-win32 test-win32 build-win64 test-win64 dist \
        release release-linux32 release-win32 release-win64 check-release test-release

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

run: build
	./build/varnel

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

# The bench signature is left to the release builds: a whole bench is too slow here.
test-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS) -LE bench

# The search-thread tests under ThreadSanitizer; the first report ends the process that made it.
test-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVARNEL_TSAN=ON
	cmake --build build-tsan -j $(JOBS) --target thread_tests thread_session_tests
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" ctest --test-dir build-tsan -L threads --output-on-failure -j $(JOBS)

bench: build
	./build/varnel-tool bench

# Every 3- and 4-men endgame table into build/egbb/, beside the library egbbso.so: set the
# engine's "Bitbases Path" to that directory (with its final "/").
bitbases: build
	./build/varnel-tool bitbase generate build/egbb/

# All 110 five-men tables into build/egbb/ (the 3- and 4-men ones first where missing). A table
# already complete there is kept: after a stop (Ctrl-C, a reboot) the same command resumes.
bitbases5: build
	./build/varnel-tool bitbase generate build/egbb/ five

# Checks every stored position of every table in build/egbb/ (made by `make bitbases`, and the
# five-men ones present) against its legal moves, then measures probes per second (minutes; hours
# with many five-men tables).
bitbases-check: build
	./build/bitbase_deep_check build/egbb/

# 32-bit Linux (i686): GCC with -m32 (gcc-multilib, g++-multilib).
build-linux32:
	cmake -S . -B build-linux32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
	cmake --build build-linux32 -j $(JOBS)

# Every unit, perft, bench and thread test of that build, and of the tests that drive its engine
# over pipes those that cover the program whole (a game as a GUI plays it, the largest hash, the
# endgame tables), not the random sessions: its platform code is the x86-64 build's, and CI time
# is short. `make
# test-linux32-all` runs every test.
test-linux32: build-linux32
	ctest --test-dir build-linux32 --output-on-failure -j $(JOBS) -LE 'protocol|fuzz'
	ctest --test-dir build-linux32 --output-on-failure -j $(JOBS) -L protocol \
	  -R '^(GuiSession|BitbasePlay|Bench|Threads|ThreadsMultipv|BitbaseThreads)[./]'

test-linux32-all: build-linux32
	ctest --test-dir build-linux32 --output-on-failure -j $(JOBS)

# 32-bit Windows (i686): the mingw-w64 cross compiler; the tests run under Wine. The unit and
# perft tests are the build's own .exe programs; the protocol and bench tests are the x86-64
# build's, driving this build's varnel.exe and varnel-tool.exe through its wine-run script.
build-win32:
	cmake -S . -B build-win32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
	cmake --build build-win32 -j $(JOBS)

# Wine itself now and then dies of a segmentation fault within a tenth of a second of a start
# (seen about once in five hundred starts with many programs at once, with or without the
# program's large-address mark; a fault in the program would end it with an exception code, not
# a signal): a failed test is run once more. The same tests run
# natively, and the thread tests under ThreadSanitizer, without a second chance. The Hash tests
# are left out of the second run: they start the x86-64 engine itself, under a memory limit.
test-win32: build-win32 build
	ctest --test-dir build-win32 --output-on-failure -j $(JOBS) --repeat until-pass:2
	VARNEL_TEST_TARGET=$(CURDIR)/build-win32/test-target.txt \
	  ctest --test-dir build --output-on-failure -j $(JOBS) -L 'protocol|bench' -E '^Hash\.' --repeat until-pass:2

# 64-bit Windows (x86-64): the same, with the x86-64 mingw-w64 cross compiler and 64-bit Wine.
build-win64:
	cmake -S . -B build-win64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
	cmake --build build-win64 -j $(JOBS)

test-win64: build-win64 build
	ctest --test-dir build-win64 --output-on-failure -j $(JOBS) --repeat until-pass:2
	VARNEL_TEST_TARGET=$(CURDIR)/build-win64/test-target.txt \
	  ctest --test-dir build --output-on-failure -j $(JOBS) -L 'protocol|bench' -E '^Hash\.' --repeat until-pass:2

# Release archives in dist/, from the release builds: Linux x86-64 and i686 as .tar.gz, Windows
# x86-64 and i686 as .zip, each with the engine, its endgame table library and the tool that
# generates the tables, the user's guide (GUIDE.md as README.txt, CRLF in the zips) and the licence.
dist: release release-linux32 release-win32 release-win64
	rm -rf dist
	sh cmake/dist.sh dist $(VERSION) linux-x86_64 build-release/varnel build-release/egbb/egbbso.so \
	  build-release/varnel-tool
	sh cmake/dist.sh dist $(VERSION) linux-i686 build-release-linux32/varnel \
	  build-release-linux32/egbb/egbbso.so build-release-linux32/varnel-tool
	sh cmake/dist.sh dist $(VERSION) windows-i686 build-release-win32/varnel.exe \
	  build-release-win32/egbb/egbbdll.dll build-release-win32/varnel-tool.exe
	sh cmake/dist.sh dist $(VERSION) windows-x86_64 build-release-win64/varnel.exe \
	  build-release-win64/egbb/egbbdll.dll build-release-win64/varnel-tool.exe

# The builds that ship: build-release (x86-64), build-release-linux32, build-release-win32 and
# build-release-win64,
# with link-time optimisation and a profile from a training run (bench and perft) of an
# instrumented build in the same directory, for Windows under Wine. Every run starts afresh, so
# that no profile outlives the code it was taken from. Each builds what ships; `make test-release`
# runs every test on the x86-64 one.
RELEASE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DVARNEL_LTO=ON
RELEASE_PROGRAMS = varnel varnel-tool egbbso
define release_build
	cmake -S . -B $(1) $(RELEASE_FLAGS) $(2) -DVARNEL_PGO=generate
	find $(1) -name '*.gcda' -delete
	cmake --build $(1) -j $(JOBS) --target pgo-train
	cmake -S . -B $(1) $(RELEASE_FLAGS) $(2) -DVARNEL_PGO=use
	cmake --build $(1) -j $(JOBS) --target $(RELEASE_PROGRAMS)
endef

release:
	$(call release_build,build-release,)

release-linux32:
	$(call release_build,build-release-linux32,-DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake)

release-win32:
	$(call release_build,build-release-win32,-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake)

release-win64:
	$(call release_build,build-release-win64,-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake)

# The bench signature of every release build against the one recorded in tests/data, by the
# x86-64 build's bench test driving each release build's tool (the Windows one through its Wine
# script): a bench test of their own would cost each release build one more whole-program link.
check-release: release release-linux32 release-win32 release-win64 build
	VARNEL_TEST_TARGET=$(CURDIR)/build-release/test-target.txt \
	  ctest --test-dir build --output-on-failure -L bench
	VARNEL_TEST_TARGET=$(CURDIR)/build-release-linux32/test-target.txt \
	  ctest --test-dir build --output-on-failure -L bench
	VARNEL_TEST_TARGET=$(CURDIR)/build-release-win32/test-target.txt \
	  ctest --test-dir build --output-on-failure -L bench --repeat until-pass:2
	VARNEL_TEST_TARGET=$(CURDIR)/build-release-win64/test-target.txt \
	  ctest --test-dir build --output-on-failure -L bench --repeat until-pass:2

test-release: release
	cmake --build build-release -j $(JOBS)
	ctest --test-dir build-release --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-asan build-tsan build-linux32 build-win32 build-win64 dist \
	  build-release build-release-linux32 build-release-win32 build-release-win64
