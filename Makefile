# The project's commands. Each one installs what is missing first
# (scripts/install-deps.sh), then configures and builds through the CMake
# presets, so the build folders are build/<preset>.
#   make demo    release build, then a tour of orlocam on the simulated cameras
#   make test    both targets, the whole suite natively and under Wine
#   make check   the format and layer checks, the suite under ASan+UBSan and
#                under TSan (native), the clang build that checks the lock
#                annotations, the fuzzers, and the upper-halves check of both
#                release builds
#   make fuzz [SECONDS=N]
#                the libFuzzer targets of fuzz/, each for N seconds (default 60)
#   make bench   both release builds with their benchmarks (orlo_bench and
#                passtime natively, passtime for win32), then runs them
#                (passtime under Wine, orlocam view's preview in headless
#                Chromium) and prints the table of goals
#   make bench-view  orlocam view's preview rate alone (release build)
#   make install PREFIX=DIR [COMPONENTS="module headers"]
#                release build installed into DIR (default /usr/local)
#   make dist    win32 release build, then the Windows SDK zip
# What users get (install, demo, dist) and what make bench measures are the
# release builds (-O3, debug information in NAME.debug files beside each
# binary); the native and win32 builds are the debug builds of the tests.
#   make docs    the public headers' reference (Doxygen) into build/docs/html
SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
SCRIPTS := scripts
PREFIX ?= /usr/local
# Components of make install: module headers orlocam simulator indi gstreamer (empty: all).
COMPONENTS ?=

.PHONY: all demo test check bench deps native win32 release win32-release asan tsan threadsafety \
        bench-build bench-win32 test-native test-win32 bench-view check-asan check-tsan check-upper \
        install dist docs clean fuzz fuzz-build

all: native

deps:
	@$(SCRIPTS)/install-deps.sh native win32 bench docs

# build-<preset>: configure once (later builds re-run CMake by themselves), build.
# WERROR=1 (CI) makes every warning an error in the builds it configures.
CONFIGURE_FLAGS := $(if $(filter 1,$(WERROR)),-DORLO_WERROR=ON,)

define build_preset
	@[[ -f build/$(1)/build.ninja ]] || cmake --preset $(1) $(CONFIGURE_FLAGS)
	cmake --build --preset $(1) -j $(JOBS)
endef

native:
	@$(SCRIPTS)/install-deps.sh native python
	$(call build_preset,native)

win32:
	@$(SCRIPTS)/install-deps.sh native win32
	$(call build_preset,win32)

release:
	@$(SCRIPTS)/install-deps.sh native
	$(call build_preset,release)

win32-release:
	@$(SCRIPTS)/install-deps.sh native win32
	$(call build_preset,win32-release)

asan:
	@$(SCRIPTS)/install-deps.sh native
	$(call build_preset,asan)

tsan:
	@$(SCRIPTS)/install-deps.sh native
	$(call build_preset,tsan)

# The release build with orlo_bench and passtime (build preset bench).
bench-build:
	@$(SCRIPTS)/install-deps.sh native bench python
	@[[ -f build/release/build.ninja ]] || cmake --preset release $(CONFIGURE_FLAGS)
	cmake --build --preset bench -j $(JOBS)

demo: release
	$(SCRIPTS)/demo.sh build/release

# The win32 build comes first so the native export checks can inspect it.
test: win32
	$(MAKE) --no-print-directory native
	@$(SCRIPTS)/browser-deps.sh
	$(SCRIPTS)/run-tests.sh native win32

test-native: native
	@$(SCRIPTS)/browser-deps.sh
	$(SCRIPTS)/run-tests.sh native

test-win32: win32
	$(SCRIPTS)/run-tests.sh win32

threadsafety:
	@$(SCRIPTS)/install-deps.sh native
	$(call build_preset,threadsafety)

check: asan tsan threadsafety
	$(SCRIPTS)/check-format.sh
	$(MAKE) --no-print-directory check-upper
	$(SCRIPTS)/check-layers.sh
	$(SCRIPTS)/run-tests.sh asan tsan
	$(MAKE) --no-print-directory fuzz SECONDS=30 FUZZ_TARGETS="$(FUZZ_CHECK_TARGETS)"

# Every function of the shipped libraries that touches a 256-bit register
# clears the upper halves (vzeroupper) before it returns or calls out; the
# module must show some such functions (its AVX kernels), or the disassembly
# was not read.
check-upper: release win32-release
	python3 $(SCRIPTS)/check-upper-halves.py --expect-ymm build/release/liborlo.so
	python3 $(SCRIPTS)/check-upper-halves.py build/release/libvendorcam.so
	python3 $(SCRIPTS)/check-upper-halves.py --objdump i686-w64-mingw32-objdump --expect-ymm \
	  build/win32-release/orlo.dll
	python3 $(SCRIPTS)/check-upper-halves.py --objdump i686-w64-mingw32-objdump \
	  build/win32-release/vendorcam.dll

check-asan: asan
	$(SCRIPTS)/run-tests.sh asan

check-tsan: tsan
	$(SCRIPTS)/run-tests.sh tsan

# Each target runs on a copy of its seeds (build/fuzz/corpus/<target>/), so
# what it finds grows there and the repository's seeds stay as they are; a
# crashing input lands in build/fuzz/artifacts/. Every target runs even when
# one fails, and the result fails if any did.
SECONDS ?= 60
FUZZ_TARGETS ?= fuzz_blob fuzz_frame fuzz_sim_config
FUZZ_CHECK_TARGETS ?= $(FUZZ_TARGETS)

fuzz-build:
	@$(SCRIPTS)/install-deps.sh native
	$(call build_preset,fuzz)

fuzz: fuzz-build
	@failed=""; mkdir -p build/fuzz/artifacts; \
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$t && cp -n fuzz/corpus/$$t/* build/fuzz/corpus/$$t/; \
	  echo "fuzz: $$t for $(SECONDS) s"; \
	  build/fuzz/$$t -max_total_time=$(SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/artifacts/$$t- build/fuzz/corpus/$$t 2>build/fuzz/$$t.log; \
	  status=$$?; grep -E '^(stat::number_of_executed_units|Done )' build/fuzz/$$t.log; \
	  if [[ $$status != 0 ]]; then failed="$$failed $$t"; tail -n 40 build/fuzz/$$t.log; fi; \
	done; \
	if [[ -n $$failed ]]; then echo "fuzz: failed:$$failed (logs in build/fuzz/<target>.log)"; exit 1; fi

# The win32 release build with its passtime program (build preset win32-bench).
bench-win32:
	@$(SCRIPTS)/install-deps.sh native win32
	@[[ -f build/win32-release/build.ninja ]] || cmake --preset win32-release $(CONFIGURE_FLAGS)
	cmake --build --preset win32-bench -j $(JOBS)

bench: bench-build bench-win32
	@$(SCRIPTS)/browser-deps.sh
	$(SCRIPTS)/run-bench.sh --win32 build/win32-release build/release

# orlocam view's preview rate in headless Chromium against the camera's own
# rate, and its CPU time per preview frame (lines "measure | figure | goal | met").
bench-view: bench-build
	@$(SCRIPTS)/browser-deps.sh
	$(SCRIPTS)/bench-view.sh build/release

install: release
	@if [[ -z "$(COMPONENTS)" ]]; then cmake --install build/release --prefix "$(PREFIX)"; \
	else for c in $(COMPONENTS); do cmake --install build/release --prefix "$(PREFIX)" --component $$c || exit 1; done; fi

# Every win32 build makes the zip (the debug build's tests lay the SDK out
# from it); the one users get is the release build's.
dist: win32-release
	@ls build/win32-release/orlo-sdk-*-win32.zip

docs:
	@$(SCRIPTS)/install-deps.sh docs
	$(SCRIPTS)/make-docs.sh build/docs

clean:
	rm -rf build
