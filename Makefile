# make          build build/lwsetup
# make test     build and run every test
# make demo     build and run lwsetup on a demo BBS tree
# make bench    release build, then lwsetup against dialog and whiptail

BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES := cmake make g++ pkg-config libncurses-dev libvterm-dev libgtest-dev

.PHONY: all deps configure test demo bench clean

all: configure
	cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

deps:
	@sh scripts/deps.sh $(PACKAGES)

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	sh demo/run.sh $(BUILD)

BENCH_BUILD ?= build-release
BENCH_ARGS  ?=

bench:
	@sh scripts/deps.sh $(PACKAGES) dialog whiptail
	@test -f $(BENCH_BUILD)/CMakeCache.txt || cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DLW_STATIC=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target lwsetup ptybench -- --no-print-directory
	$(BENCH_BUILD)/bench/ptybench --lwsetup $(BENCH_BUILD)/lwsetup --out $(BUILD)/bench/results.json $(BENCH_ARGS)

clean:
	rm -rf $(BUILD)
