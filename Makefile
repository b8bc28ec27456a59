# make          build build/lwsetup as users run it: optimised (-O2, with
#               debugging symbols), the C++ runtime and ncurses linked in
# make test     build and run every test
# make demo     build and run lwsetup on a demo BBS tree
# make test SANITIZE=1   every test under ASan + UBSan, built in build-asan
# make fuzz     build the fuzz targets with clang and run each for a minute
# make bench    that same build/lwsetup and the packaged build against dialog,
#               whiptail and a program that only sends the same first frame
# make install  the program, the manual, LWSETUP.COM and the README under
#               $(DESTDIR)$(PREFIX); make uninstall removes them
# make deb      build/lwsetup_1.1-1_amd64.deb with Debian's tools

# A sanitizer report anywhere, in a test or in a program a test runs, fails
# the run: the process aborts (so that an expected exit code 1 cannot hide
# it), and ASan's reports also land in $(SAN_LOGS).
ifeq ($(SANITIZE),1)
BUILD    ?= build-asan
CMAKE_OPTIONS += -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLW_SANITIZE=ON
SAN_LOGS  = $(abspath $(BUILD))/sanitizer-reports
TEST_ENV  = ASAN_OPTIONS=log_path=$(SAN_LOGS)/asan:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1 \
            UBSAN_OPTIONS=abort_on_error=1:print_stacktrace=1
SAN_CLEAN = rm -rf $(SAN_LOGS) && mkdir -p $(SAN_LOGS)
SAN_CHECK = if [ -n "$$(ls -A $(SAN_LOGS))" ]; then cat $(SAN_LOGS)/*; echo "sanitizer reports in $(SAN_LOGS)" >&2; exit 1; fi
else
STATIC ?= ON
CMAKE_OPTIONS += -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" -DLW_STATIC=$(STATIC)
SAN_CLEAN = true
SAN_CHECK = true
endif
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 60
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES := cmake make g++ pkg-config libncurses-dev ncurses-term libvterm-dev libgtest-dev
# What make deb needs, and make test for the manual and the package tests.
PACKAGE_PACKAGES := mandoc groff-base dpkg-dev debhelper fakeroot lintian ppp
FUZZ_PACKAGES := clang libclang-rt-14-dev

.PHONY: all deps configure test demo bench clean fuzz release install uninstall deb

all: configure
	cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

deps:
	@sh scripts/deps.sh $(PACKAGES)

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

fuzz: deps
	@sh scripts/deps.sh $(FUZZ_PACKAGES)
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLW_SANITIZE=ON -DLW_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets -- --no-print-directory
	sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TIME)

demo: all
	sh demo/run.sh $(BUILD)

BENCH_ARGS  ?=

# The program alone, as make builds it (STATIC=OFF links ncurses and the
# C++ runtime as shared libraries, as a Debian package must).
release: configure
	cmake --build $(BUILD) -j $(JOBS) --target lwsetup -- --no-print-directory

# Beside it, the packaged binary as debian/rules builds it (STATIC=OFF,
# Debian's build flags) in $(BUILD)/packaged, and the same-frame floor.
bench: all
	@sh scripts/deps.sh dialog whiptail valgrind dpkg-dev
	cmake --build $(BUILD) -j $(JOBS) --target ptybench -- --no-print-directory
	DEB_BUILD_MAINT_OPTIONS=hardening=+all; export DEB_BUILD_MAINT_OPTIONS; \
	    CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	    LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	    $(MAKE) --no-print-directory release BUILD=$(BUILD)/packaged STATIC=OFF
	$(BUILD)/bench/ptybench --lwsetup $(BUILD)/lwsetup --packaged $(BUILD)/packaged/lwsetup \
	    --floor $(BUILD)/bench/same_frame --out $(BUILD)/bench/results.json $(BENCH_ARGS)

PREFIX  ?= /usr/local
DESTDIR ?=
INSTALLED = $(DESTDIR)$(PREFIX)/bin/lwsetup \
            $(DESTDIR)$(PREFIX)/share/man/man1/lwsetup.1.gz \
            $(DESTDIR)$(PREFIX)/share/lwsetup/dos/LWSETUP.COM \
            $(DESTDIR)$(PREFIX)/share/lwsetup/dos/README.md \
            $(DESTDIR)$(PREFIX)/share/doc/lwsetup/README.md

install: release dos
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/share/man/man1 \
	    $(DESTDIR)$(PREFIX)/share/lwsetup/dos $(DESTDIR)$(PREFIX)/share/doc/lwsetup
	install -m 755 $(BUILD)/lwsetup $(DESTDIR)$(PREFIX)/bin/lwsetup
	gzip -9n < lwsetup.1 > $(DESTDIR)$(PREFIX)/share/man/man1/lwsetup.1.gz
	chmod 644 $(DESTDIR)$(PREFIX)/share/man/man1/lwsetup.1.gz
	install -m 644 $(BUILD)/dos/LWSETUP.COM demo/dos/README.md $(DESTDIR)$(PREFIX)/share/lwsetup/dos/
	install -m 644 README.md $(DESTDIR)$(PREFIX)/share/doc/lwsetup/README.md

uninstall:
	rm -f $(INSTALLED)
	rmdir $(DESTDIR)$(PREFIX)/share/lwsetup/dos $(DESTDIR)$(PREFIX)/share/lwsetup \
	    $(DESTDIR)$(PREFIX)/share/doc/lwsetup 2>/dev/null || true
# The package is built from a copy of the tree in $(BUILD)/deb, so that
# dpkg-buildpackage's files beside the source stay inside $(BUILD).
DEB_VERSION = $(shell dpkg-parsechangelog -S Version 2>/dev/null || echo 1.1-1)
DEB_ARCH    = $(shell dpkg --print-architecture 2>/dev/null || echo amd64)
DEB_FILE     = $(BUILD)/lwsetup_$(DEB_VERSION)_$(DEB_ARCH).deb

deb: deps
	@sh scripts/deps.sh $(PACKAGE_PACKAGES)
	rm -rf $(BUILD)/deb && mkdir -p $(BUILD)/deb/lwsetup
	tar -c --exclude=./.git --exclude='./build*' . | tar -x -C $(BUILD)/deb/lwsetup
	cd $(BUILD)/deb/lwsetup && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL dpkg-buildpackage -b -us -uc >../build.log 2>&1 || \
	    { tail -40 $(BUILD)/deb/build.log >&2; exit 1; }
	mv $(BUILD)/deb/lwsetup_$(DEB_VERSION)_$(DEB_ARCH).deb $(DEB_FILE)
	@echo "lintian $(DEB_FILE)"; lintian --fail-on error $(DEB_FILE) >$(BUILD)/deb/lintian.txt 2>&1; rc=$$?; \
	    grep -v 'with root privileges' $(BUILD)/deb/lintian.txt; exit $$rc
	@echo $(DEB_FILE)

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
