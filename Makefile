# Thin wrapper around CMake: configure once into build/, then build.
BUILD := build
JOBS := $(shell nproc)
PACKAGES := cmake g++ make pkg-config ninja-build libgtest-dev libvterm-dev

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

demo: all
	@echo "(the demo arrives with the bulletin run)"

clean:
	rm -rf $(BUILD)
