# Wraps CMake. `make` builds build/acctinfo; `make test` builds and runs every test, once
# in a release build and once under AddressSanitizer and UndefinedBehaviorSanitizer;
# `make demo` shows the door on a sample BBS; `make lint` runs clang-tidy and cppcheck.
BUILD      := build
ASAN_BUILD := build-asan
JOBS       ?= $(shell nproc)
CMAKE      := cmake -G Ninja -Wno-dev

.PHONY: all deps configure test demo lint clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@bash tools/ensure-deps.sh

configure: deps
	@test -f $(BUILD)/build.ninja || $(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

$(ASAN_BUILD)/build.ninja:
	$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DACCTINFO_SANITIZE=ON

test: all $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	@bash tools/run-demo.sh $(BUILD)

lint: all
	@bash tools/lint.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
