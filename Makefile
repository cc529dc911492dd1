# Thin wrapper around CMake: configure once into build/, then build.
BUILD := build
JOBS := $(shell nproc)
# The program alone needs only PACKAGES; the demo adds DEMO_PACKAGES (the
# bulletin viewer's terminal emulator). The tests, the pictures and the Debian
# package need TEST_PACKAGES too, all of them asked for at once, so that a
# normal user gets one apt-get line for all of make test: systemd for
# systemd-analyze, mandoc for the manual page's lint, build-essential for
# dpkg-buildpackage (apt only recommends it with dpkg-dev), devscripts for
# hardening-check, clang with its sanitizer runtime for the sanitizer build,
# strace for the order of the calls that replace a file, clang-format for
# the check that the tree stays formatted.
PACKAGES := cmake g++ make ninja-build
DEMO_PACKAGES := pkg-config libvterm-dev
TEST_PACKAGES := $(DEMO_PACKAGES) libgtest-dev groff-base mandoc build-essential dpkg-dev file debhelper lintian \
    devscripts systemd clang libclang-rt-dev strace clang-format

.PHONY: all deps test demo clean with-tests

# In CI (CI=true) a warning fails the build; a developer's compiler, perhaps
# newer, only warns.
WERROR := $(if $(filter true,$(CI)),-DKUDOMATIC_WERROR=ON)

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/need-packages $(PACKAGES) $(TEST_PACKAGES)

$(BUILD)/build.ninja:
	@scripts/need-packages $(PACKAGES)
	cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=OFF

# The same tree with the tests and the tools that draw through libvterm.
with-tests:
	@scripts/need-packages $(PACKAGES) $(TEST_PACKAGES)
	@grep -qs '^BUILD_TESTING:BOOL=ON$$' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=ON $(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

# The format check and both runs, whatever the first gave; then every test
# that skipped, with its reason, and the status says whether all passed.
test: with-tests asan
	@status=0; \
	scripts/check-format || status=1; \
	(cd $(BUILD) && ctest --output-on-failure -j $(JOBS)) || status=1; \
	(cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)) || status=1; \
	scripts/skipped-tests $(BUILD) $(ASAN_BUILD); \
	exit $$status

# The sample board in a scratch copy: the bulletin run's final screen, then
# both bulletins as a caller's terminal shows them.
# Only the program and the two tools it takes, in build/ as it is configured
# (a first configure leaves the tests out, as make does).
DEMO := $(abspath $(BUILD))/demo
demo:
	@scripts/need-packages $(PACKAGES) $(DEMO_PACKAGES)
	@if [ -f $(BUILD)/build.ninja ]; then cmake $(BUILD) >/dev/null; \
	    else cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=OFF >/dev/null; fi
	cmake --build $(BUILD) -j $(JOBS) --target kudomatic kudo-users kudo-show-bulletin
	@rm -rf $(DEMO) && mkdir -p $(DEMO)
	@cp examples/board/kudomat.cfg $(DEMO)/
	@$(BUILD)/tools/kudo-users from-text examples/board/users.txt $(DEMO)/USERS.DAT
	@cd $(DEMO) && $(abspath $(BUILD))/kudomatic
	@echo
	@echo "The MONO bulletin, $(DEMO)/BULLET8.BBS:"
	@$(BUILD)/tools/kudo-show-bulletin $(DEMO)/BULLET8.BBS
	@echo
	@echo "The ANSI bulletin, $(DEMO)/BULLET8.ANS, as a caller sees it:"
	@$(BUILD)/tools/kudo-show-bulletin $(DEMO)/BULLET8.ANS

clean:
	rm -rf $(BUILD)

# Installation and the Debian package. PREFIX and DESTDIR as usual:
#   make install PREFIX=$HOME/.local      make install DESTDIR=/tmp/stage
PREFIX ?= /usr/local

# make uninstall removes what the installs from build/ put in place, and the
# directories they made, as build/install_record.txt lists them.
.PHONY: install uninstall package docs

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	cmake -DRECORD=$(abspath $(BUILD))/install_record.txt -P cmake/uninstall.cmake

# Built as Debian builds it (debian/rules), from a copy of the source under
# build/package, where the package lands.
package:
	@scripts/need-packages $(PACKAGES) $(TEST_PACKAGES)
	@echo "Package: $$(scripts/build-package $(BUILD)/package)"

# The README's pictures, remade from what the program draws on a terminal.
docs: with-tests
	docs/make-pictures $(BUILD)

# The benchmark (not part of make test): its own build tree under build/, so
# that only this target needs Google Benchmark. User files are kept in
# build/bench-cache between runs. RUNS=n changes the runs per size.
BENCH_BUILD := $(BUILD)/bench
RUNS ?= 7

.PHONY: bench

bench:
	@scripts/need-packages $(PACKAGES) pkg-config libvterm-dev libbenchmark-dev
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DKUDOMATIC_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bench/bench-micro
	$(BENCH_BUILD)/bench/bench-driver --program $(BENCH_BUILD)/kudomatic \
	    --floor $(BENCH_BUILD)/bench/bench-floor --tool $(BENCH_BUILD)/tools/kudo-users \
	    --cache $(BUILD)/bench-cache --runs $(RUNS)

# The sanitizer build: everything once more with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, in its own tree; make test runs the whole suite
# there too (the end-to-end tests then drive the sanitized program), with a
# brief run of every fuzz target. make fuzz runs each target for a while
# (FUZZ_SECONDS), keeping what it finds in build/fuzz-corpus between runs.
ASAN_BUILD := $(BUILD)/asan
FUZZ_SECONDS ?= 60

.PHONY: asan fuzz

asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The sanitizer runtime is the default clang's own (libclang-rt-dev).
$(ASAN_BUILD)/build.ninja:
	@scripts/need-packages $(PACKAGES) $(TEST_PACKAGES)
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
	    -DKUDOMATIC_SANITIZE=ON -DKUDOMATIC_FUZZ=ON $(WERROR)

fuzz: asan
	@for target in $(ASAN_BUILD)/fuzz/*_fuzz; do \
	    name=$$(basename $$target _fuzz); corpus=$(BUILD)/fuzz-corpus/$$name; mkdir -p $$corpus; \
	    echo "Fuzzing $$name for $(FUZZ_SECONDS) s"; \
	    $$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	        -artifact_prefix=$(BUILD)/fuzz-$$name- $$corpus fuzz/corpus/$$name \
	        >$(BUILD)/fuzz-$$name.log 2>&1 || { tail -40 $(BUILD)/fuzz-$$name.log; \
	        echo "$$name: FOUND A FAULT (input kept as $(BUILD)/fuzz-$$name-*)"; exit 1; }; \
	    echo "$$name: $$(sed -n 's/^stat::number_of_executed_units: *//p' $(BUILD)/fuzz-$$name.log) inputs," \
	        "$$(ls $$corpus | wc -l) in the corpus, no finding"; \
	done

# Every architecture Debian builds for, as far as this machine can go (not
# part of make test): cross builds of the whole tree, tests included, for
# i386, arm64 and s390x, run natively (i386) or under qemu-user through
# binfmt_misc: the programs' files compared with the native build's, and each
# port's whole test suite. In build/ports. Each architecture's own C library
# and the tests' libraries come from Debian's multiarch packages
# (scripts/need-port-libraries). PORTS_ARCHITECTURES=... picks some.
PORTS_ARCHITECTURES := i386 arm64 s390x
PORTS_PACKAGES := g++-i686-linux-gnu g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user qemu-user-binfmt \
    binfmt-support

.PHONY: ports

ports: with-tests
	@scripts/need-packages $(PACKAGES) $(TEST_PACKAGES) $(PORTS_PACKAGES)
	@scripts/need-architectures $(PORTS_ARCHITECTURES)
	@scripts/need-port-libraries $(PORTS_ARCHITECTURES)
	JOBS=$(JOBS) scripts/build-ports $(BUILD) $(BUILD)/ports $(PORTS_ARCHITECTURES)

# The units under a real systemd (not part of make test, needs root): the
# package built, a minimal Debian 12 tree with systemd booted in a container,
# the installed guide's own command blocks followed there and their results
# checked. In build/service-check, which keeps the tree's tarball for the
# next check.
SERVICE_CHECK_PACKAGES := mmdebstrap systemd-container

.PHONY: service-check

service-check:
	@scripts/need-packages $(PACKAGES) $(TEST_PACKAGES) $(SERVICE_CHECK_PACKAGES)
	scripts/service-check $(BUILD)/service-check

# The package as Debian's builders and checkers see it (not part of make
# test, needs root): sbuild in a user namespace as a user made for it, a
# build as root in a plain chroot, lintian, reprotest, piuparts,
# autopkgtest and the arm64 cross build, each with its own line. In
# build/package-check, which keeps the chroot's tarball and the package
# for the next check.
PACKAGE_CHECK_PACKAGES := sbuild mmdebstrap uidmap piuparts autopkgtest reprotest disorderfs faketime

.PHONY: package-check

package-check:
	@scripts/need-packages $(PACKAGES) $(TEST_PACKAGES) $(PACKAGE_CHECK_PACKAGES)
	JOBS=$(JOBS) scripts/package-check $(BUILD)/package-check

# The tests measured (not part of make test): each fault of scripts/mutants.txt
# put into a copy of the tree in turn, the whole suite run against it, the
# score and the faults that no test caught reported. MUTANT=word tries only
# the lines that hold the word.
.PHONY: mutants
mutants:
	@scripts/need-packages $(PACKAGES) $(TEST_PACKAGES) python3
	scripts/mutants $(BUILD) $(MUTANT)
