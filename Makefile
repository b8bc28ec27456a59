# make          build build/lwsetup
# make test     build and run every test
# make demo     build and run lwsetup on a demo BBS tree

BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES := cmake make g++ pkg-config libncurses-dev libvterm-dev libgtest-dev

.PHONY: all deps configure test demo clean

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

clean:
	rm -rf $(BUILD)

# make dos       build LWSETUP.COM and the DOS stand-ins into build/dos
# make test-dos  run the DOS build under DOSBox against the host build
.PHONY: dos test-dos
dos:
	@$(MAKE) --no-print-directory -f platform/dos/Makefile OUT=$(BUILD)/dos all tests

test-dos: dos all
	sh tests/dos/run.sh $(BUILD)
