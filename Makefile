# make          build build/lwsetup as users run it: optimised (-O2, with
#               debugging symbols), the C++ runtime and ncurses linked in
# make test     build and run every test
# make demo     build and run lwsetup on a demo BBS tree
# make test SANITIZE=1   every test under ASan + UBSan, built in build-asan
# make fuzz     build the fuzz targets with clang and run each for a minute
# make bench    that same build/lwsetup and the packaged build against dialog,
#               whiptail and three floors that only send the same first
#               frame, writing the figures into docs/benchmark.md; the
#               backup and echo-off copies of a 10 MB SCRIPT.INI against cp
# make install  the program (stripped), the manual, LWSETUP.COM, its floppy
#               image and the README under $(DESTDIR)$(PREFIX); make
#               uninstall removes them and the directories left empty
# make deb      the source package and build/lwsetup_1.1_amd64.deb and
#               build/lwsetup-dos_1.1_all.deb with Debian's tools

# A sanitizer report anywhere, in a test or in a program a test runs, fails
# the run: the process aborts (so that an expected exit code 1 cannot hide
# it), and ASan's reports also land in $(SAN_LOGS).
ifeq ($(SANITIZE),1)
BUILD    ?= build-asan
CMAKE_OPTIONS += -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLW_SANITIZE=ON -DLW_TESTS=$(TESTS)
SAN_LOGS  = $(abspath $(BUILD))/sanitizer-reports
TEST_ENV  = ASAN_OPTIONS=log_path=$(SAN_LOGS)/asan:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1 \
            UBSAN_OPTIONS=abort_on_error=1:print_stacktrace=1
SAN_CLEAN = rm -rf $(SAN_LOGS) && mkdir -p $(SAN_LOGS)
SAN_CHECK = if [ -n "$$(ls -A $(SAN_LOGS))" ]; then cat $(SAN_LOGS)/*; echo "sanitizer reports in $(SAN_LOGS)" >&2; exit 1; fi
else
STATIC ?= ON
WERROR ?= ON
CMAKE_OPTIONS += -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" -DLW_STATIC=$(STATIC) \
                 -DLW_TESTS=$(TESTS) -DLW_WERROR=$(WERROR)
SAN_CLEAN = true
SAN_CHECK = true
endif
TESTS      ?= ON
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 60
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
# The lists scripts/deps.sh installs from on a fresh machine: what the
# program and the demo build with, what the tests build and run with
# (TESTS=ON), and what make test and make deb need besides (the manual's
# formatters, Debian's package tools, and mtools for make dos).  No test
# installs anything: make test installs it all before the first one runs.
PACKAGES := build-essential cmake make pkg-config libncurses-dev
TEST_PACKAGES := ncurses-term libvterm-dev libgtest-dev
PACKAGE_PACKAGES := build-essential mandoc groff-base dpkg-dev debhelper fakeroot lintian mtools ppp
FUZZ_PACKAGES := clang libclang-rt-14-dev

.PHONY: all deps configure test unit-test demo bench clean fuzz release install install-program install-dos uninstall deb

all: configure
	cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

deps:
	@sh scripts/deps.sh $(PACKAGES) $(if $(filter ON,$(TESTS)),$(TEST_PACKAGES))

# A tree configured with other options (an older build/) is configured
# again.
configure: deps
	@test -f $(BUILD)/CMakeCache.txt && test "$$(cat $(BUILD)/make-options 2>/dev/null)" = '$(CMAKE_OPTIONS)' || \
	    { cmake -S . -B $(BUILD) $(CMAKE_OPTIONS) >/dev/null && echo '$(CMAKE_OPTIONS)' > $(BUILD)/make-options; }

test: all
	@sh scripts/deps.sh $(PACKAGE_PACKAGES)
	@$(SAN_CLEAN)
	cd $(BUILD) && $(TEST_ENV) ctest --output-on-failure -j $(JOBS) || { $(SAN_CHECK); exit 1; }
	@$(SAN_CHECK)

# The unit tests alone.
unit-test: configure
	cmake --build $(BUILD) -j $(JOBS) --target unit_tests -- --no-print-directory
	cd $(BUILD)/tests/unit && ./unit_tests --gtest_brief=1

fuzz: deps
	@sh scripts/deps.sh $(FUZZ_PACKAGES)
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLW_SANITIZE=ON -DLW_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets -- --no-print-directory
	sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TIME)

# The program and the stand-ins alone: a build without the tests, which
# make test then adds to the same tree.
demo: TESTS = OFF
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target lwsetup epppdd termin -- --no-print-directory
	sh demo/run.sh $(BUILD)

BENCH_ARGS  ?=

# The program alone, as make builds it (STATIC=OFF links ncurses and the
# C++ runtime as shared libraries, as a Debian package must).
release: configure
	cmake --build $(BUILD) -j $(JOBS) --target lwsetup -- --no-print-directory

# Beside it, the packaged binary as debian/rules builds it (STATIC=OFF:
# ncurses and the C++ runtime shared; Debian's build flags) in
# $(BUILD)/packaged; the floors and the C harness.  The tables are written
# into docs/benchmark.md from results.json.
DPKG_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
DPKG_CXXFLAGS = CXXFLAGS="$$($(DPKG_FLAGS) CXXFLAGS) $$($(DPKG_FLAGS) CPPFLAGS)"
bench: all
	@sh scripts/deps.sh dialog whiptail valgrind dpkg-dev
	cmake --build $(BUILD) -j $(JOBS) --target ptybench copybench -- --no-print-directory
	$(DPKG_CXXFLAGS) LDFLAGS="$$($(DPKG_FLAGS) LDFLAGS)" \
	    $(MAKE) --no-print-directory release BUILD=$(BUILD)/packaged STATIC=OFF
	$(BUILD)/bench/ptybench --lwsetup $(BUILD)/lwsetup --packaged $(BUILD)/packaged/lwsetup \
	    --floor $(BUILD)/bench/same_frame \
	    --floor-libc $(BUILD)/bench/same_frame_libc --floor-tinfo $(BUILD)/bench/same_frame_tinfo \
	    --c-harness $(BUILD)/bench/c_harness --out $(BUILD)/bench/results.json --doc docs/benchmark.md $(BENCH_ARGS)
	$(BUILD)/bench/copybench

PREFIX  ?= /usr/local
DESTDIR ?=
# The program is installed stripped; INSTALL_PROGRAM='install -m 755'
# keeps its symbols.
INSTALL_PROGRAM ?= install -s -m 755
P = $(DESTDIR)$(PREFIX)
DOS_FILES = LWSETUP.COM LWSETUP.IMG LWSETUP.TXT

# install-program: the files of the lwsetup package; install-dos: those of
# lwsetup-dos (the DOS build, which only an x86 compiler makes).  The
# package build names them in debian/*.install.
# make install also notes in $(MADE_DIRS) which directories under PREFIX
# it made, so that make uninstall removes those when they are left empty
# and never one that was there before (an empty /usr/local/bin, say).
MADE_DIRS = $(P)/share/lwsetup/made-dirs
INSTALL_DIRS = bin share share/man share/man/man1 share/doc share/doc/lwsetup share/doc/lwsetup-dos \
               share/lwsetup share/lwsetup/dos

install:
	@made=$$(for d in $(INSTALL_DIRS); do [ -d "$(P)/$$d" ] || echo $$d; done); \
	$(MAKE) --no-print-directory install-program install-dos && \
	{ cat $(MADE_DIRS) 2>/dev/null; echo "$$made"; } | grep . | LC_ALL=C sort -u > $(MADE_DIRS).new && \
	mv $(MADE_DIRS).new $(MADE_DIRS) && chmod 644 $(MADE_DIRS)

install-program: release
	install -d $(P)/bin $(P)/share/man/man1 $(P)/share/doc/lwsetup
	$(INSTALL_PROGRAM) $(BUILD)/lwsetup $(P)/bin/lwsetup
	gzip -9n < lwsetup.1 > $(P)/share/man/man1/lwsetup.1.gz
	chmod 644 $(P)/share/man/man1/lwsetup.1.gz
	install -m 644 README.md $(P)/share/doc/lwsetup/README.md

# The DOS files side by side, so that the directory mounted as a drive in
# a PC emulator has the program and its text (TYPE LWSETUP.TXT).
install-dos: dos
	install -d $(P)/share/lwsetup/dos $(P)/share/doc/lwsetup-dos
	install -m 644 $(addprefix $(BUILD)/dos/,$(DOS_FILES)) $(P)/share/lwsetup/dos/
	install -m 644 demo/dos/README.md $(P)/share/doc/lwsetup-dos/README.md

# The program's own directories go whenever they are left empty, the
# others only when install made them; the deepest first.
uninstall:
	@dirs=$$(cat $(MADE_DIRS) 2>/dev/null); \
	rm -f $(P)/bin/lwsetup $(P)/share/man/man1/lwsetup.1.gz $(P)/share/doc/lwsetup/README.md \
	    $(P)/share/doc/lwsetup-dos/README.md \
	    $(addprefix $(P)/share/lwsetup/dos/,$(DOS_FILES)) $(MADE_DIRS) && \
	for d in $$(printf '%s\n' $$dirs share/lwsetup/dos share/lwsetup share/doc/lwsetup share/doc/lwsetup-dos | LC_ALL=C sort -ru); do \
	    rmdir "$(P)/$$d" 2>/dev/null || true; done

# The package is built from a copy of the tree in $(BUILD)/deb, so that
# dpkg-buildpackage's files beside the source stay inside $(BUILD): the
# source package first, then both binary packages, and lintian on all.
DEB_DIR     = $(abspath $(BUILD))/deb
DEB_VERSION = $(shell dpkg-parsechangelog -S Version 2>/dev/null || echo 1.1)
DEB_ARCH    = $(shell dpkg --print-architecture 2>/dev/null || echo amd64)
DEB_FILES   = lwsetup_$(DEB_VERSION)_$(DEB_ARCH).deb lwsetup-dos_$(DEB_VERSION)_all.deb

deb: deps
	@sh scripts/deps.sh $(PACKAGE_PACKAGES)
	rm -rf $(DEB_DIR) && mkdir -p $(DEB_DIR)/lwsetup
	tar -c --exclude=./.git --exclude='./build*' . | tar -x -C $(DEB_DIR)/lwsetup
	cd $(DEB_DIR)/lwsetup && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
	    DEB_BUILD_OPTIONS="$${DEB_BUILD_OPTIONS:-parallel=$(JOBS)}" \
	    dpkg-buildpackage -us -uc >$(DEB_DIR)/build.log 2>&1 || \
	    { echo "dpkg-buildpackage failed; the end of $(DEB_DIR)/build.log:" >&2; \
	      tail -40 $(DEB_DIR)/build.log >&2; exit 1; }
	cp $(addprefix $(DEB_DIR)/,$(DEB_FILES)) $(BUILD)/
	@echo "lintian $(DEB_DIR)/lwsetup_$(DEB_VERSION)_$(DEB_ARCH).changes"
	@sh scripts/lintian.sh $(DEB_DIR)/lwsetup_$(DEB_VERSION)_$(DEB_ARCH).changes
	@for f in $(DEB_FILES); do echo $(BUILD)/$$f; done

clean:
	rm -rf $(BUILD) build-asan $(FUZZ_BUILD)

# make dos       build LWSETUP.COM, the DOS stand-ins and the floppy
#                image LWSETUP.IMG into build/dos
# make test-dos  run the DOS build under DOSBox against the host build
.PHONY: dos test-dos
dos:
	@sh scripts/deps.sh mtools
	@$(MAKE) --no-print-directory -f platform/dos/Makefile OUT=$(BUILD)/dos all tests

test-dos: dos all
	@sh scripts/deps.sh dosbox attr
	bash tests/dos/run.sh $(BUILD)
