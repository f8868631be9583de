# make run   installs what is missing, builds the program and its MP3 library, starts it
# make test  installs what is missing, builds everything (tests and benchmark too), runs every test
# make windows  cross-builds for 64- and 32-bit Windows (build-win64, build-win32), and their packages
# make package  builds the two Debian packages, tunerake-cli and tunerake, from a release build of
#               its own (build-package)
BUILD ?= build
# The Debian packages' release build, installed under /usr.
PACKAGE_BUILD ?= build-package
# The Windows builds: 64-bit (tested under Wine) and 32-bit (built only).
WIN64_BUILD ?= build-win64
WIN32_BUILD ?= build-win32
JOBS ?= $(shell nproc)
# What the program needs to build and run.
DEB_PACKAGES := cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev zlib1g-dev \
	librsvg2-bin fonts-ipafont-gothic
# What the Debian packages need besides: dpkg-shlibdeps computes each one's Depends, and CPack
# finds the binaries to hand it with file.
PACKAGE_DEB_PACKAGES := dpkg-dev file
# What the tests need besides (the packages' test also runs lintian on them).
TEST_DEB_PACKAGES := python3 python3-pandas sqlite3 xvfb xauth xdotool imagemagick desktop-file-utils appstream doctest-dev \
	$(PACKAGE_DEB_PACKAGES) lintian
# What the Windows build and its tests under Wine need. Never wine32: these machines cannot run
# 32-bit programs, and once it is in, the wine script picks its loader for every program.
WINDOWS_DEB_PACKAGES := g++-mingw-w64-x86-64 g++-mingw-w64-i686 libz-mingw-w64-dev wine wine64 \
	nsis locales fonts-ipafont-gothic doctest-dev librsvg2-bin python3

.PHONY: run test build build-all deps test-deps package-deps windows-deps windows test-windows \
	package fuzz bench clean

deps:
	@./scripts/install-deps.sh $(DEB_PACKAGES)

test-deps: deps
	@./scripts/install-deps.sh $(TEST_DEB_PACKAGES)

package-deps: deps
	@./scripts/install-deps.sh $(PACKAGE_DEB_PACKAGES)

# Wine started in the Japanese locale has code page 932, the setting the program was made for.
windows-deps:
	@./scripts/install-deps.sh $(WINDOWS_DEB_PACKAGES)
	@./scripts/enable-locale.sh ja_JP.UTF-8

# The program and its MP3 library only, whatever the build folder was set up for before.
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target tunerake

# The program, the tests and the benchmark; laid out under /usr as the Debian packages are, which
# the tests make from this build.
build-all: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
		-DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/tunerake

# $(PACKAGE_BUILD)/tunerake-cli_<version>_<architecture>.deb: the console program and our MP3
# library, no Qt; $(PACKAGE_BUILD)/tunerake_<version>_<architecture>.deb: the window, which
# depends on tunerake-cli for the library.
package: package-deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
		-DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

# The Linux tests, then the Windows ones under Wine.
test: build-all windows-deps
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@./scripts/test-windows.sh $(WIN64_BUILD) $(JOBS)

windows: windows-deps
	cmake -S . -B $(WIN64_BUILD) --toolchain cmake/toolchain-mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WIN64_BUILD) -j $(JOBS)
	cmake --build $(WIN64_BUILD) --target windows_packages
	cmake -S . -B $(WIN32_BUILD) --toolchain cmake/toolchain-mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WIN32_BUILD) -j $(JOBS)
	cmake --build $(WIN32_BUILD) --target windows_packages

test-windows: windows-deps
	@./scripts/test-windows.sh $(WIN64_BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(WIN64_BUILD) $(WIN32_BUILD) $(PACKAGE_BUILD)

fuzz: deps
	@./scripts/install-deps.sh clang libclang-rt-14-dev
	./fuzz/run.sh $(or $(FUZZ_SECONDS),60)

# Benchmark: the search in the real window against the bare file reads, on a warm cache, a cold
# one, and up to 10,000 files through a FUSE mirror that waits 1 ms on every request (once:
# about four minutes at 10,000 files). The mirror is built once libfuse3 is in.
BENCH_SIZES ?= 1000,10000,50000
bench: build-all
	@./scripts/install-deps.sh libimage-exiftool-perl libfuse3-dev fuse3
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target tunerake_bench
	$(BUILD)/bin/tunerake_bench --sizes $(BENCH_SIZES) --keep /var/tmp/tunerake-bench --reps 7
