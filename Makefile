# make run   installs what is missing, builds and starts the program
# make test  installs what is missing, builds and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
DEB_PACKAGES := cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev zlib1g-dev python3 \
	fonts-ipafont-gothic xvfb xauth xdotool imagemagick

.PHONY: run test build deps fuzz bench clean

deps:
	@./scripts/install-deps.sh $(DEB_PACKAGES)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/tunerake

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

fuzz: deps
	@./scripts/install-deps.sh clang libclang-rt-14-dev
	./fuzz/run.sh $(or $(FUZZ_SECONDS),60)

# Warm-cache benchmark: the search in the real window against the bare file reads.
BENCH_SIZES ?= 1000,10000,50000
bench: build
	@./scripts/install-deps.sh libimage-exiftool-perl
	$(BUILD)/bin/tunerake_bench --sizes $(BENCH_SIZES) --keep /var/tmp/tunerake-bench --reps 7
