# make run   installs what is missing, builds (Release) and starts the program
# make test  the same, then every test through CTest
# make bench builds the benchmark driver and runs its standard scenarios
# make fuzz  builds the fuzz targets with clang and libFuzzer; with
#            FUZZ_TARGET=workbook_reader (any fuzz/*.cpp) it also runs that
#            target for FUZZ_SECONDS from its seeds in fuzz/corpus/, stopping
#            at the first finding and keeping its input in FUZZ_DIR/findings
# make sanitize  builds the program and the tests with AddressSanitizer and
#            UndefinedBehaviorSanitizer (clang) and runs every test under them
# make tsan  builds the workbook reader's tests with ThreadSanitizer (clang)
#            and runs them
BUILD_TYPE ?= Release
BUILD_DIR  ?= build
FUZZ_DIR   ?= build-fuzz
SANITIZE_DIR ?= build-sanitize
TSAN_DIR   ?= build-tsan
# Leak detection on; full allocation stacks, so that a report reaches the
# program's own frames below Qt's (built without frame pointers) and the one
# suppression (fontconfig's caches) can name its library.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=12 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp UBSAN_OPTIONS=print_stacktrace=1
JOBS       ?= $(shell nproc)
FUZZ_TARGET  ?=
FUZZ_SECONDS ?= 600
# A fuzz run stops at the first report of either sanitizer.
FUZZ_ENV = UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=abort_on_error=1

.PHONY: run test bench fuzz sanitize tsan build deps configure clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/velarchives

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD_DIR)/velarchives-bench all

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEL_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@find $(FUZZ_DIR)/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort
	@if [ -n "$(FUZZ_TARGET)" ]; then \
		mkdir -p $(FUZZ_DIR)/corpus/$(FUZZ_TARGET) $(FUZZ_DIR)/findings && \
		$(FUZZ_ENV) $(FUZZ_DIR)/fuzz/fuzz_$(FUZZ_TARGET) -max_total_time=$(FUZZ_SECONDS) \
			-artifact_prefix=$(FUZZ_DIR)/findings/$(FUZZ_TARGET)- \
			$(FUZZ_DIR)/corpus/$(FUZZ_TARGET) fuzz/corpus/$(FUZZ_TARGET); \
	fi

sanitize: deps
	@CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEL_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && QT_QPA_PLATFORM=offscreen $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

# Every report of a race ends the run with a failure.
tsan: deps
	@CC=clang CXX=clang++ cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEL_TSAN=ON >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target tests_workbook_tsan
	cd $(TSAN_DIR) && QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
		./tests/tests_workbook_tsan

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(SANITIZE_DIR) $(TSAN_DIR)
