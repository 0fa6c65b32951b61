# SPDX-License-Identifier: MIT
# The commands people type; CMake's presets (CMakePresets.json) hold the
# configurations, and each builds in a tree of its own, build/NAME.
#   make run        build the release program if needed, then start it
#   make test       build the release program and run every test on it
#   make test-NAME  the same for another configuration: cmake --list-presets
#   make test-all   every configuration, lint and coverage included
#   make coverage   the tests on an instrumented build, and gcovr's tables
#   make bench      the benchmark (bench-quick: a short run of it)
#   make dist       release archives and packages in build/dist/
# WERROR=ON turns compiler warnings into errors (CI sets it). CASSA_SEED=N
# replays the generated inputs that a comparison with the release program printed.

JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
werror := $(if $(WERROR),-DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR))

configure = cmake --preset $(1) $(werror) >/dev/null
build     = $(call configure,$(1)) && cmake --build --preset $(1)

TARGETS  := release clang linux32 win32 aarch64 asan memcheck
# Compared on generated inputs with the release program, which they build first.
COMPARED := clang linux32 win32 aarch64 asan

.PHONY: run test test-all lint coverage bench bench-quick dist clean $(addprefix test-,$(TARGETS))

# Quiet unless the build fails, so that the screen shows the dialogue only;
# configured once, after which the build itself notices changes.
run:
	@log=$$( { [ -f build/release/CMakeCache.txt ] || $(call configure,release); } 2>&1 && \
	         cmake --build --preset release 2>&1 ) || { printf '%s\n' "$$log"; exit 1; }
	@build/release/cassa

# Tools a configuration needs beyond a fresh machine, as command=Debian package;
# the toolchain files in cmake/ check the cross compilers and emulators.
needs_clang    := clang++=clang
needs_memcheck := valgrind=valgrind
needs_coverage := gcovr=gcovr
needs_lint     := clang-tidy=clang-tidy cppcheck=cppcheck
needs_bench    := valgrind=valgrind /usr/bin/time=time cc=gcc
need = @for tool in $(needs_$(1)); do command -v $${tool%%=*} >/dev/null || \
         { echo "$${tool%%=*} not found: apt-get install $${tool\#*=}" >&2; exit 1; }; done

test: test-release

$(addprefix test-,$(TARGETS)): test-%:
	$(call need,$*)
	$(if $(filter $*,$(COMPARED)),$(call build,release))
	$(call build,$*)
	ctest --preset $* -j $(JOBS)

# Counts from earlier runs are removed first, so that only this run's tests count.
coverage:
	$(call need,coverage)
	$(call build,coverage)
	find build/coverage -name '*.gcda' -delete
	ctest --preset coverage -j $(JOBS)
	gcovr build/coverage --root . --filter src/ --exclude-throw-branches --txt
	gcovr build/coverage --root . --filter src/ --exclude-throw-branches --txt --branches \
	      --fail-under-line 100 --fail-under-branch 100

# Quiet when clean: clang-tidy counts the warnings it hid in system headers.
lint:
	$(call need,lint)
	@$(call build,lint) >/dev/null
	@out=$$(clang-tidy -p build/lint --quiet src/main.cpp 2>&1) || { printf '%s\n' "$$out"; exit 1; }
	@cppcheck --error-exitcode=1 --enable=warning,style,performance,portability --inline-suppr \
	          --suppress=missingIncludeSystem --std=c++17 --quiet src/main.cpp
	@echo "lint: clang-tidy and cppcheck found nothing"

# Lint first and the release build last, so the log closes on make test's summary.
test-all: lint $(addprefix test-,$(filter-out release,$(TARGETS))) coverage test-release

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
