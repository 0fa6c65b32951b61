# SPDX-License-Identifier: MIT
# The commands people type; CMake's presets (CMakePresets.json) hold the
# configurations and the tools they need, and each builds in a tree of its
# own, build/NAME.
#   make            build the release program, build/release/cassa
#   make run        build it if needed, then start it
#   make test       build it and run every test on it
#   make test-NAME  the same for another configuration, any test preset
#   make targets    the configurations, and the Debian packages each needs
#   make test-all   every configuration, lint and coverage included
#   make coverage   the tests on an instrumented build, and gcovr's tables
#   make coverage-wine  the same for cassa.exe, under Wine
#   make lint       clang-tidy and cppcheck
#   make bench      the benchmark (bench-quick: a short run of it)
#   make dist       release archives and packages in build/dist/, and their SHA256SUMS,
#                   of a tree that is exactly its commit (SNAPSHOT=1: any tree, marked so)
#   make check-dist lint them, and run the tests on the programs taken out of them
#   make check-ways-in  the commands above from a fresh clone, one tool missing at a time
#   make translation    doc/po/it.po brought up to date with the English manual, to translate
# WERROR=ON turns compiler warnings into errors (CI sets it). CASSA_SEED=N
# replays the generated inputs that a comparison with the release program printed.

JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
werror := $(if $(WERROR),-DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR))

configure = cmake --preset $(1) $(werror) >/dev/null
build     = $(call configure,$(1)) && cmake --build --preset $(1)

# The configurations, and the tools that each command needs with their
# Debian packages, are CMakePresets.json's; cmake/presets.cmake reads them.
# Without cmake nothing can be read, so every command names it first (make
# expands a whole recipe before it runs its first line, so the reading waits
# for cmake too).
have_cmake := $(shell command -v cmake 2>/dev/null)
presets = $(if $(have_cmake),$(shell cmake -P cmake/presets.cmake $(1)))
need_cmake = @[ -n "$(have_cmake)" ] || { echo "cmake not found: apt-get install cmake" >&2; exit 1; }

# One recipe at a time: several of them configure or build the same tree
# (the release one above all), and each passes -j on to the build and CTest.
.NOTPARALLEL:

.PHONY: all run test test-all lint coverage coverage-wine bench bench-quick dist check-dist check-ways-in \
        translation targets clean

all:
	$(need_cmake)
	$(call need,release)
	$(call build,release)

# Quiet unless the build fails, so that the screen shows the dialogue only.
# Configured every time (a quarter of a second), so that a configure that
# failed before, for want of a tool since installed, is simply done again.
run:
	$(need_cmake)
	$(call need,release)
	@log=$$( { $(call build,release); } 2>&1 ) || { printf '%s\n' "$$log"; exit 1; }
	@build/release/cassa

# Stops, naming each missing tool and its package, unless every tool that
# the presets or needs $(1) name is there.
need = @missing=$$(cmake -P cmake/presets.cmake missing $(1)) || exit 1; \
       [ -z "$$missing" ] || { echo "$$missing" >&2; exit 1; }

# CTest's run of the preset $(1), then what it left out for want of a tool,
# which CTest shows only as "(Skipped)"; its status is CTest's.
ctest = rm -f build/$(1)/tests.xml; ctest --preset $(1) -j $(JOBS); status=$$?; \
        [ ! -f build/$(1)/tests.xml ] || python3 -B tests/check.py --skipped build/$(1)/tests.xml; exit $$status

test: test-release

# Any test preset: those compared with the release program build it first.
test-%:
	$(need_cmake)
	@$(if $(filter $*,$(call presets,tested)),:,echo "no test preset $*; make test-NAME takes one of:" \
	    $(call presets,tested) >&2; exit 1)
	$(call need,tests $*)
	$(if $(filter $*,$(call presets,compared)),$(call build,release))
	$(call build,$*)
	$(call ctest,$*)

# Counts from earlier runs are removed first, so that only this run's tests
# count. They are read by the gcov of the build's compiler, CTest's
# COVERAGE_COMMAND, which a cross toolchain file names, and only in the
# program's own folder: gcovr would follow a Wine prefix's Z: into all of /.
gcovr = gcovr build/$@/CMakeFiles/cassa.dir --root . --filter src/ --exclude-throw-branches --gcov-executable "$$gcov" --txt
coverage: branches = 100
# Under Wine, no test reaches two branches of finestra.h (HACKING.md says
# which, and why); every one that a test reaches must stay.
coverage-wine: branches = 99.3
coverage coverage-wine:
	$(need_cmake)
	$(call need,tests $@)
	$(call build,$@)
	find build/$@ -name '*.gcda' -delete
	$(call ctest,$@)
	gcov=$$(sed -n 's/^COVERAGE_COMMAND:FILEPATH=//p' build/$@/CMakeCache.txt) && $(gcovr) && \
	$(gcovr) --branches --fail-under-line 100 --fail-under-branch $(branches)

# Quiet when clean: clang-tidy counts the warnings it hid in system headers.
lint:
	$(need_cmake)
	$(call need,lint)
	@$(call build,lint) >/dev/null
	@out=$$(clang-tidy -p build/lint --quiet src/main.cpp 2>&1) || { printf '%s\n' "$$out"; exit 1; }
	@cppcheck --error-exitcode=1 --enable=warning,style,performance,portability --inline-suppr \
	          --suppress=missingIncludeSystem --std=c++17 --quiet src/main.cpp
	@echo "lint: clang-tidy and cppcheck found nothing"

# Lint first and the release build last, so the log closes on make test's summary.
# EXCEPT="NAME..." leaves those test presets out (CI: those whose tests
# check-dist has just run on the programs as they ship); never the release one.
test-all:
	$(need_cmake)
	$(MAKE) lint
	for preset in $(filter-out release coverage coverage-wine $(EXCEPT),$(call presets,tested)); do \
	    $(MAKE) test-$$preset || exit 1; done
	$(MAKE) coverage coverage-wine
	$(MAKE) test-release

bench:
	$(need_cmake)
	$(call need,bench release)
	$(call build,release)
	python3 bench/bench.py $(BENCH) build/release/cassa

bench-quick: BENCH = --quick
bench-quick: bench

# Each package from a fresh tree of its own, configured only by its preset.
# Time stamps come from the last commit, and the umask, the time zone (zip
# stores local times) and the user (fakeroot: files owned by root) are fixed,
# so that every machine builds the same bytes. A tree from git archive has no
# history, but git wrote the commit's time into cmake/commit-time (the
# export-subst attribute), so that it builds the bytes of a clone.
# A release is its commit: in a clone, a tracked file that differs from it,
# or a file that git does not know among the sources, stops make dist, named.
# SNAPSHOT=1 builds such a tree anyway, as version VERSION~snapshot in every
# archive's name, the package's version and cassa.exe's product version.
commit_time = $(or $(shell grep -sx '[0-9][0-9]*' cmake/commit-time),$(shell git log -1 --format=%ct 2>/dev/null))
in_clone    = [ "$$(git rev-parse --show-toplevel 2>/dev/null)" = "$(CURDIR)" ]
not_commit  = { git status --porcelain --untracked-files=all | grep -v '^?? '; \
                git status --porcelain --untracked-files=all -- src doc cmake tests | grep '^?? '; }
dist check-dist: export SOURCE_DATE_EPOCH ?= $(commit_time)
dist:
	$(need_cmake)
	$(call need,$(call presets,packaged))
	@[ -n "$$SOURCE_DATE_EPOCH" ] || \
	    { echo "no commit time: make dist needs a git clone or a tree from git archive" >&2; exit 1; }
	@$(if $(SNAPSHOT),:,! $(in_clone) || { changed=$$($(not_commit)); [ -z "$$changed" ] || \
	    { printf '%s\n' "make dist: this tree is not its commit, so it makes no release:" "$$changed" \
	             "Commit or remove these, or make dist SNAPSHOT=1 for a snapshot marked as one." >&2; exit 1; }; })
	rm -rf build/dist && mkdir -p build
	umask 022 && for preset in $(call presets,packaged); do \
	    TZ=UTC0 fakeroot sh -c 'cmake --preset $$0 --fresh $(if $(SNAPSHOT),-DCASSA_SNAPSHOT=ON) && \
	        cmake --build --preset $$0 && cpack --preset $$0' $$preset >build/$$preset.log 2>&1 || \
	        { cat build/$$preset.log; exit 1; }; done
	rm -rf build/dist/_CPack_Packages
	cd build/dist && sha256sum cassa* > SHA256SUMS && cat SHA256SUMS

# What ships is what was tested: tests/shipped/check-dist.sh says what it checks
# (strip, run again there, stamps cassa.exe with the commit's time).
# The shipped programs of other processors are compared with the release
# program, as in make test-NAME, which is built first.
check-dist:
	$(need_cmake)
	$(call need,tests check-dist $(call presets,shipped-tests))
	$(call build,release)
	tests/shipped/check-dist.sh $(JOBS)

check-ways-in:
	$(need_cmake)
	tests/ways-in/ways-in.sh

# After a change to doc/cassa.1.in or doc/windows.txt.in: brings doc/po/it.po
# up to date (new texts untranslated, changed ones fuzzy) for the translator.
translation:
	$(need_cmake)
	$(call need,translation)
	mkdir -p build/po && po4a --no-translations doc/po4a.cfg

# Each configuration, what it is, and the Debian packages it needs.
targets:
	$(need_cmake)
	@cmake -P cmake/presets.cmake targets

clean:
	rm -rf build
