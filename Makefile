# Wraps CMake. `make` builds build/acctinfo and build/acctinfo-check; `make test` builds
# and runs every test, once in a release build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer; `make demo` shows the door on a sample BBS; `make lint`
# runs clang-tidy and cppcheck. `make fuzz` runs each libFuzzer target for FUZZ_SECONDS;
# `make fuzz-ci` runs each for FUZZ_RUNS inputs from its seed corpus on, as CI does
# (clang builds them, in build-fuzz). `make install` puts the door and its check tool,
# their manual pages and the documents under DESTDIR/PREFIX, and `make uninstall` (with
# the same PREFIX and DESTDIR) removes exactly those files; `make deb` builds the Debian
# package in build-deb.
BUILD      := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
DEB_BUILD  := build-deb
PREFIX     ?= /usr/local
DESTDIR    ?=
FUZZ_SECONDS ?= 60
FUZZ_RUNS    ?= 2000
JOBS       ?= $(shell nproc)
CMAKE      := cmake -G Ninja -Wno-dev

.PHONY: all deps configure test demo lint clean fuzz fuzz-ci fuzz-build install uninstall deb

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

$(FUZZ_BUILD)/build.ninja:
	CXX=clang++ $(CMAKE) -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DACCTINFO_FUZZ=ON -DACCTINFO_TESTS=OFF

fuzz-build: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target acctinfo_fuzzers

fuzz: fuzz-build
	bash fuzz/run.sh $(FUZZ_BUILD) time $(FUZZ_SECONDS)

fuzz-ci: fuzz-build
	bash fuzz/run.sh $(FUZZ_BUILD) runs $(FUZZ_RUNS)

demo: all
	@bash tools/run-demo.sh $(BUILD)

lint: all
	@bash tools/lint.sh $(BUILD)

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall: all
	@bash tools/uninstall.sh $(BUILD) "$(PREFIX)" "$(DESTDIR)"

deb: deps
	@bash tools/build-deb.sh $(DEB_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEB_BUILD)
