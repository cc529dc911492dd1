# Thin wrapper around CMake: configure once into build/, then build.
BUILD := build
JOBS := $(shell nproc)
PACKAGES := cmake g++ make pkg-config ninja-build libgtest-dev libvterm-dev groff-base dpkg-dev file

.PHONY: all deps test demo clean

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/need-packages $(PACKAGES)

$(BUILD)/build.ninja:
	@scripts/need-packages $(PACKAGES)
	cmake -S . -B $(BUILD) -G Ninja

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The sample board in a scratch copy: the bulletin run's final screen, then
# both bulletins as a caller's terminal shows them.
DEMO := $(abspath $(BUILD))/demo
demo: all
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

.PHONY: install package docs

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: all
	cd $(BUILD) && cpack --config CPackConfig.cmake -B package
	@echo "Package: $$(ls $(BUILD)/package/*.deb)"

# The README's pictures, remade from what the program draws on a terminal.
docs: all
	docs/make-pictures $(BUILD)

# The benchmark (not part of make test): its own build tree under build/, so
# that only this target needs Google Benchmark. User files are kept in
# build/bench-cache between runs. RUNS=n changes the runs per size.
BENCH_BUILD := $(BUILD)/bench
RUNS ?= 7

.PHONY: bench

bench:
	@scripts/need-packages $(PACKAGES) libbenchmark-dev
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DKUDOMATIC_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bench/bench-micro
	$(BENCH_BUILD)/bench/bench-driver --program $(BENCH_BUILD)/kudomatic \
	    --floor $(BENCH_BUILD)/bench/bench-floor --tool $(BENCH_BUILD)/tools/kudo-users \
	    --cache $(BUILD)/bench-cache --runs $(RUNS)
