# The commands people type; CMake does the work. Every build is a tree under build/.
#   make run        build the release program if needed, then start it
#   make test       build the release program and run every test on it
#   make test-all   every target: lint, clang, linux32, win32, asan, memcheck, release
#   make bench      the benchmark (bench-quick: a short run of it)
#   make dist       release archives for Linux and Windows in build/dist/
# WERROR=ON turns compiler warnings into errors (CI sets it).

WERROR ?= OFF
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
GEN    := $(if $(shell command -v ninja),-G Ninja)

release  := -DCMAKE_BUILD_TYPE=Release
clang    := -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++
linux32  := -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
win32    := -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
asan     := -DCMAKE_BUILD_TYPE=Debug -DCASSA_STATIC=OFF -DCASSA_SANITIZE=ON
memcheck := -DCMAKE_BUILD_TYPE=Debug -DCASSA_STATIC=OFF \
            "-DCASSA_TEST_LAUNCHER=valgrind;--quiet;--error-exitcode=99;--track-origins=yes;--leak-check=full;--errors-for-leak-kinds=definite"

configure = cmake -S . -B build/$(1) $(GEN) --no-warn-unused-cli -DCASSA_WERROR=$(WERROR) $($(1))
build     = $(call configure,$(1)) && cmake --build build/$(1)

TARGETS := clang linux32 win32 asan memcheck release

.PHONY: run test test-all lint bench bench-quick dist clean $(addprefix test-,$(TARGETS))

# Quiet unless the build fails, so that the screen shows the dialogue only;
# configured once, after which the build itself notices changes.
run:
	@log=$$( { [ -f build/release/CMakeCache.txt ] || $(call configure,release); } 2>&1 && \
	         cmake --build build/release 2>&1 ) || { printf '%s\n' "$$log"; exit 1; }
	@build/release/cassa

# Tools a target needs beyond a fresh machine, as command=Debian package; the
# 32-bit toolchain files in cmake/ check their own compilers, tests/ checks Wine.
needs_clang    := clang++=clang
needs_memcheck := valgrind=valgrind
needs_lint     := clang-tidy=clang-tidy cppcheck=cppcheck
needs_bench    := valgrind=valgrind /usr/bin/time=time cc=gcc
need = @for tool in $(needs_$(1)); do command -v $${tool%%=*} >/dev/null || \
         { echo "$${tool%%=*} not found: apt-get install $${tool\#*=}" >&2; exit 1; }; done

test: test-release

$(addprefix test-,$(TARGETS)): test-%:
	$(call need,$*)
	$(call build,$*)
	ctest --test-dir build/$* --output-on-failure -j $(JOBS)

lint:
	$(call need,lint)
	$(call configure,lint) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF
	clang-tidy -p build/lint --quiet src/main.cpp
	cppcheck --error-exitcode=1 --enable=warning,style,performance,portability --inline-suppr \
	         --suppress=missingIncludeSystem --std=c++17 --quiet src/main.cpp

# Lint first and the release build last, so the log closes on make test's summary.
test-all: lint $(addprefix test-,$(TARGETS))

bench:
	$(call need,bench)
	$(call build,release)
	python3 bench/bench.py $(BENCH) build/release/cassa

bench-quick: BENCH = --quick
bench-quick: bench

dist:
	$(call build,release)
	$(call build,win32)
	cd build/release && cpack -B ../dist
	cd build/win32 && cpack -B ../dist

clean:
	rm -rf build
