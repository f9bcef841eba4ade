# Wraps CMake. `make` only builds, and only the programs: build/acctinfo, build/acctinfo-check
# and the sample-BBS tool build/make_sample_bbs, with build/ACCTINFO.DOC; it never
# installs a package. The targets that do their own set-up first (tools/ensure-deps.sh,
# which installs the Debian packages they need when run as root) are `make test`, which
# builds the tests and runs every one, once in a release build and once under
# AddressSanitizer and UndefinedBehaviorSanitizer; `make soak`, which runs those built
# suites again SOAK_ROUNDS times in a row under load (tests/soak.sh), building nothing;
# `make demo`, which shows the door on a sample BBS;
# `make lint`, which runs clang-tidy and cppcheck; `make fuzz`, which runs each
# libFuzzer target for FUZZ_SECONDS, and `make fuzz-ci`, which runs each for FUZZ_RUNS
# inputs from its seed corpus on, as CI does, both with the target's dictionary and
# FUZZ_WORKERS processes side by side (clang builds them, in build-fuzz); and
# `make deb`, which builds the Debian package in build-deb. `make install` builds and puts
# the door and its check tool, their manual pages and the documents under DESTDIR/PREFIX,
# and `make uninstall` (with the same PREFIX and DESTDIR) removes exactly those files.
# `make clean` removes every build folder these targets make.
BUILD      := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
DEB_BUILD  := build-deb
PREFIX     ?= /usr/local
DESTDIR    ?=
FUZZ_SECONDS ?= 60
FUZZ_RUNS    ?= 2000
FUZZ_WORKERS ?= 1
SOAK_ROUNDS  ?= 3
JOBS       ?= $(shell nproc)
CMAKE      := cmake -G Ninja

.PHONY: all deps test soak demo lint clean fuzz fuzz-ci fuzz-build install uninstall deb installed

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# What make install installs, and nothing more.
installed: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target acctinfo_installed

$(BUILD)/build.ninja:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

deps:
	@bash tools/ensure-deps.sh

$(ASAN_BUILD)/build.ninja:
	$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DACCTINFO_SANITIZE=ON

# The set-up first, then the builds: the targets that set up run their builds through
# a second make, so that no build starts before the packages are there, also with -j.
test: deps
	@$(MAKE) --no-print-directory $(BUILD)/build.ninja $(ASAN_BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target all acctinfo_tests
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target all acctinfo_tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

soak:
	@bash tests/soak.sh $(SOAK_ROUNDS)

$(FUZZ_BUILD)/build.ninja:
	CXX=clang++ $(CMAKE) -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DACCTINFO_FUZZ=ON -DACCTINFO_TESTS=OFF

fuzz-build: deps
	@$(MAKE) --no-print-directory $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target acctinfo_fuzzers

fuzz: fuzz-build
	FUZZ_WORKERS=$(FUZZ_WORKERS) bash fuzz/run.sh $(FUZZ_BUILD) time $(FUZZ_SECONDS)

fuzz-ci: fuzz-build
	FUZZ_WORKERS=$(FUZZ_WORKERS) bash fuzz/run.sh $(FUZZ_BUILD) runs $(FUZZ_RUNS)

demo: deps
	@$(MAKE) --no-print-directory all
	@bash tools/run-demo.sh $(BUILD)

lint: deps
	@$(MAKE) --no-print-directory all
	@bash tools/lint.sh $(BUILD)

install: installed
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall: installed
	@bash tools/uninstall.sh $(BUILD) "$(PREFIX)" "$(DESTDIR)"

deb: deps
	@bash tools/build-deb.sh $(DEB_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
