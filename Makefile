# SPDX-License-Identifier: MIT
# The commands people type; CMake's presets (CMakePresets.json) hold the
# configurations, and each builds in a tree of its own, build/NAME.
#   make            build the release program, build/release/cassa
#   make run        build it if needed, then start it
#   make test       build it and run every test on it
#   make test-NAME  the same for another configuration: clang linux32 win32 aarch64 asan memcheck
#   make test-all   every configuration, lint and coverage included
#   make coverage   the tests on an instrumented build, and gcovr's tables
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

TARGETS  := release clang linux32 win32 aarch64 asan memcheck
# Compared on generated inputs with the release program, which they build first.
COMPARED := clang linux32 win32 aarch64 asan

# One recipe at a time: several of them configure or build the same tree
# (the release one above all), and each passes -j on to the build and CTest.
.NOTPARALLEL:

.PHONY: all run test test-all lint coverage bench bench-quick dist check-dist check-ways-in translation clean \
        $(addprefix test-,$(TARGETS))

all:
	$(call need,cmake release)
	$(call build,release)

# Quiet unless the build fails, so that the screen shows the dialogue only.
# Configured every time (a quarter of a second), so that a configure that
# failed before, for want of a tool since installed, is simply done again.
run:
	$(call need,cmake release)
	@log=$$( { $(call build,release); } 2>&1 ) || { printf '%s\n' "$$log"; exit 1; }
	@build/release/cassa

# Tools that a command needs beyond a fresh machine, as command=Debian package;
# the toolchain files in cmake/ check the cross compilers and emulators.
needs_cmake      := cmake=cmake
needs_po4a       := po4a=po4a
needs_tests      := python3=python3
needs_release    := g++=g++
needs_clang      := clang++=clang
needs_linux32    := i686-linux-gnu-g++=g++-i686-linux-gnu
needs_aarch64    := aarch64-linux-gnu-g++=g++-aarch64-linux-gnu
needs_win32      := i686-w64-mingw32-g++=g++-mingw-w64-i686
needs_asan       := g++=g++
needs_memcheck   := g++=g++ valgrind=valgrind
needs_coverage   := g++=g++ gcovr=gcovr
needs_lint       := g++=g++ clang-tidy=clang-tidy cppcheck=cppcheck
needs_bench      := g++=g++ valgrind=valgrind /usr/bin/time=time cc=gcc
needs_dist       := g++=g++ fakeroot=fakeroot mandoc=mandoc dpkg-shlibdeps=dpkg-dev dpkg-buildflags=dpkg-dev
needs_check-dist := lintian=lintian mandoc=mandoc man=man-db col=bsdextrautils unzip=unzip readelf=binutils \
                    hardening-check=devscripts
need = @for tool in $(foreach what,$(1),$(needs_$(what))); do command -v $${tool%%=*} >/dev/null || \
         { echo "$${tool%%=*} not found: apt-get install $${tool\#*=}" >&2; exit 1; }; done

test: test-release

$(addprefix test-,$(TARGETS)): test-%:
	$(call need,cmake tests $* $(if $(filter $*,$(COMPARED)),release))
	$(if $(filter $*,$(COMPARED)),$(call build,release))
	$(call build,$*)
	ctest --preset $* -j $(JOBS)

# Counts from earlier runs are removed first, so that only this run's tests count.
coverage:
	$(call need,cmake tests coverage)
	$(call build,coverage)
	find build/coverage -name '*.gcda' -delete
	ctest --preset coverage -j $(JOBS)
	gcovr build/coverage --root . --filter src/ --exclude-throw-branches --txt
	gcovr build/coverage --root . --filter src/ --exclude-throw-branches --txt --branches \
	      --fail-under-line 100 --fail-under-branch 100

# Quiet when clean: clang-tidy counts the warnings it hid in system headers.
lint:
	$(call need,cmake lint)
	@$(call build,lint) >/dev/null
	@out=$$(clang-tidy -p build/lint --quiet src/main.cpp 2>&1) || { printf '%s\n' "$$out"; exit 1; }
	@cppcheck --error-exitcode=1 --enable=warning,style,performance,portability --inline-suppr \
	          --suppress=missingIncludeSystem --std=c++17 --quiet src/main.cpp
	@echo "lint: clang-tidy and cppcheck found nothing"

# Lint first and the release build last, so the log closes on make test's summary.
test-all: lint $(addprefix test-,$(filter-out release,$(TARGETS))) coverage test-release

bench:
	$(call need,cmake tests bench)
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
DIST := dist-linux dist-aarch64 dist-deb dist-win32
commit_time = $(or $(shell grep -sx '[0-9][0-9]*' cmake/commit-time),$(shell git log -1 --format=%ct 2>/dev/null))
in_clone    = [ "$$(git rev-parse --show-toplevel 2>/dev/null)" = "$(CURDIR)" ]
not_commit  = { git status --porcelain --untracked-files=all | grep -v '^?? '; \
                git status --porcelain --untracked-files=all -- src doc cmake tests | grep '^?? '; }
dist check-dist: export SOURCE_DATE_EPOCH ?= $(commit_time)
dist:
	$(call need,cmake po4a dist release aarch64 win32)
	@[ -n "$$SOURCE_DATE_EPOCH" ] || \
	    { echo "no commit time: make dist needs a git clone or a tree from git archive" >&2; exit 1; }
	@$(if $(SNAPSHOT),:,! $(in_clone) || { changed=$$($(not_commit)); [ -z "$$changed" ] || \
	    { printf '%s\n' "make dist: this tree is not its commit, so it makes no release:" "$$changed" \
	             "Commit or remove these, or make dist SNAPSHOT=1 for a snapshot marked as one." >&2; exit 1; }; })
	rm -rf build/dist && mkdir -p build
	umask 022 && for preset in $(DIST); do \
	    TZ=UTC0 fakeroot sh -c 'cmake --preset $$0 --fresh $(if $(SNAPSHOT),-DCASSA_SNAPSHOT=ON) && \
	        cmake --build --preset $$0 && cpack --preset $$0' $$preset >build/$$preset.log 2>&1 || \
	        { cat build/$$preset.log; exit 1; }; done
	rm -rf build/dist/_CPack_Packages
	cd build/dist && sha256sum cassa* > SHA256SUMS && cat SHA256SUMS

# What ships is what was tested: tests/check-dist.sh says what it checks
# (strip, run again there, stamps cassa.exe with the commit's time).
check-dist:
	$(call need,cmake tests check-dist)
	tests/check-dist.sh $(JOBS)

check-ways-in:
	tests/ways-in.sh

# After a change to doc/cassa.1.in or doc/windows.txt.in: brings doc/po/it.po
# up to date (new texts untranslated, changed ones fuzzy) for the translator.
translation:
	$(call need,po4a)
	mkdir -p build/po && po4a --no-translations doc/po4a.cfg

clean:
	rm -rf build
