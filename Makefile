# Set-up, build and test of the whole project on a Debian machine.
#   make play   installs what is missing, builds, runs the player
#               (SYNTH=file.kvs plays that synth)
#   make test   installs what is missing, builds, checks that the build read
#               no system file outside the package lists, runs every test
#   make bench  builds and runs the benchmarks
#   make fuzz   builds the fuzz targets with clang, runs each one briefly and
#               lists the findings (kept in build-fuzz/findings/)
#   make sanitize  builds every test with clang, AddressSanitizer and
#               UndefinedBehaviorSanitizer with its float-cast-overflow check (any
#               finding ends the test) and runs them with leak detection on
#               (tests/lsan.supp names the system libraries it leaves out);
#               then the command and expression tests the same way with g++
#               (make sanitize-gcc alone), whose checks differ from clang's
#   make tsan   the same with ThreadSanitizer (TSAN_TESTS picks tests by name)
#   make install  builds the programs and installs them below PREFIX
#               (/usr/local by default), staged below DESTDIR when given,
#               with the manifest the uninstaller reads

BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
SAN_BUILD  ?= build-asan
GSAN_BUILD ?= build-gsan
TSAN_BUILD ?= build-tsan
TSAN_TESTS ?= .
FUZZ_SECONDS ?= 30
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
DESTDIR    ?=

# Debian packages the build and the tests need.
PACKAGES = cmake ninja-build g++ pkg-config ccache lld zlib1g-dev libgtest-dev libgmock-dev bison \
           libbenchmark-dev cpio libarchive-tools gzip python3-numpy python3-scipy python3-sympy python3-mido \
           libdbus-1-dev dbus-daemon desktop-file-utils shared-mime-info \
           libjpeg-dev libtiff-dev libtiff-tools libjpeg-turbo-progs \
           imagemagick python3-pil python3-shapely libcgal-dev libeigen3-dev libosd-dev \
           xvfb x11-common libx11-dev libgl-dev libgl1-mesa-dev libglu1-mesa-dev \
           libxtst-dev libxrandr-dev mesa-utils libglm-dev \
           strace x11-utils x11-xserver-utils xdg-utils \
           sox aubio-tools python3-ephem python3-skimage \
           libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg python3-opencv libgl1-mesa-dri \
           fonts-urw-base35 t1utils python3-fonttools libfreetype-dev potrace \
           libxi-dev libxfixes-dev xdotool libasound2-dev libsndfile1-dev espeak-ng python3-serial python3-pykdl \
           libcurl4-openssl-dev uuid-dev linux-libc-dev
# Libraries that serve only as yardsticks of the benchmarks, and the
# profilers (perf, gdb) that find where a benchmark spends its time.
BENCH_PACKAGES = libeigen3-dev libstb-dev libnoise-dev libmuparser-dev libfftw3-dev \
           libsndfile1-dev libsamplerate0-dev libopenmesh-dev libocct-modeling-data-dev \
           libembree-dev libcgal-dev \
           libocct-modeling-algorithms-dev libembree-dev \
           libnanoflann-dev liblapack-dev libopencv-dev libpixman-1-dev tcl8.6-dev libboost-dev libsdl2-dev \
           libgtk-3-dev libimgui-dev libmeshoptimizer-dev libvtk9-dev libpotrace-dev liborocos-kdl-dev \
           libfcl-dev libbullet-dev \
           linux-perf gdb
# Libraries that only compute the committed reference fixtures the tests
# read (`make references`); the tests themselves never link them.
REFERENCE_PACKAGES = libocct-modeling-data-dev libocct-modeling-algorithms-dev libcgal-dev \
           libfcl-dev libgmp-dev libmpfr-dev
FUZZ_PACKAGES = clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps fuzz-deps bench-deps references configure build test play bench fuzz-build fuzz sanitize sanitize-gcc tsan clean install

all: build

# One dpkg-query answers for every package at once (a call per package
# took about a second and a half on every run).
deps:
	@installed=" $$(dpkg-query -W -f='$${db:Status-Status}:$${Package} ' $(PACKAGES) 2>/dev/null) "; \
	missing=""; for p in $(PACKAGES); do \
	  case "$$installed" in *" installed:$$p "*) ;; *) missing="$$missing $$p";; esac; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

fuzz-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"

bench-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(BENCH_PACKAGES)"

# Rewrites the committed fixtures under tests/references/fixtures from the
# reference libraries, in a folder of its own.
REF_BUILD ?= build-ref
references:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(REFERENCE_PACKAGES)"
	cmake -S . -B $(REF_BUILD) -G Ninja -DKV_REFERENCES=ON -DKV_TESTS=OFF -DKV_BENCH=OFF >/dev/null
	cmake --build $(REF_BUILD) -j $(JOBS) --target references

# The tests' build leaves the benchmark programs out; `make bench` turns
# them on in the same folder (the libraries are shared, only the benchmark
# programs are added), and the next `make test` turns them off again.
# CMake runs only when the folder has no build yet or the benchmarks are on:
# once configured, ninja itself runs CMake again when a CMakeLists changed.
configure: deps
	@if [ ! -f $(BUILD)/build.ninja ] || ! grep -qx 'KV_BENCH:BOOL=OFF' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -G Ninja -DKV_BENCH=OFF >/dev/null; fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# After the build, every header and library it read under /usr must come
# from a package of the lists above (or one they depend on): a package that
# is on this machine only by chance fails here instead of on a fresh one.
test: build
	/usr/bin/python3 -B cmake/check_packages.py $(BUILD) Makefile
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The player alone, optimised, in a folder of its own: its libraries and
# the packer that appends the resources and the default synth to it, none
# of the test programs. SYNTH names a .kvs file to play instead of the
# default synth.
PLAY_BUILD ?= build-play
SYNTH      ?=
play: deps
	@[ -f $(PLAY_BUILD)/build.ninja ] || cmake -S . -B $(PLAY_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_BENCH=OFF >/dev/null
	ninja -C $(PLAY_BUILD) -j $(JOBS) kelvoplayer
	$(PLAY_BUILD)/bin/kelvoplayer $(SYNTH)

# The installation: the programs, the plug-in, the launcher, the file type,
# the icons and the resources below $(PREFIX), and the manifest
# $(PREFIX)/lib/kelvoplayer/install.manifest listing what was written
# (cmake/KvInstall.cmake). DESTDIR stages it below another folder. The
# programs are not stripped: the player carries its resources and default
# synth appended to its file, which strip would cut off.
# PREFIX and DESTDIR reach the check as they were given, before make or the
# shell expand anything in them: one with a character the launcher or the
# shell cannot carry ends the rule before anything is built or written.
install: export KV_CHECK_PREFIX := $(value PREFIX)
install: export KV_CHECK_DESTDIR := $(value DESTDIR)
install:
	@cmake -P cmake/KvInstallCheck.cmake
	@$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target kelvoplayer kvpack uninstaller kelvoctlhost npkelvo
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

bench: bench-deps
	cmake -S . -B $(BUILD) -G Ninja -DKV_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b || exit 1; done

# The fuzz targets built alone (continuous integration builds them so that
# a change that breaks their build cannot pass unseen).
fuzz-build: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DKV_FUZZ=ON -DKV_TESTS=OFF -DKV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	@rm -rf $(FUZZ_BUILD)/findings; found=""; \
	for f in $(FUZZ_BUILD)/bin/fuzz_*; do \
	  name=$$(basename $$f | sed 's/^fuzz_//'); \
	  corpus=$(FUZZ_BUILD)/corpus/$$name; mkdir -p $$corpus; \
	  seeds=fuzz/corpus/$$name; [ -d $$seeds ] || seeds=; \
	  findings=$(FUZZ_BUILD)/findings/$$name; mkdir -p $$findings; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 \
	    -artifact_prefix=$$findings/ $$corpus $$seeds \
	    2>$(FUZZ_BUILD)/$$name.log || { tail -50 $(FUZZ_BUILD)/$$name.log; found="$$found $$name"; }; \
	  rmdir $$findings 2>/dev/null || true; \
	done; \
	if [ -n "$$found" ]; then \
	  echo "Findings (logs in $(FUZZ_BUILD)/<name>.log):"; \
	  for n in $$found; do echo "  $$n:"; ls $(FUZZ_BUILD)/findings/$$n 2>/dev/null | sed 's/^/    /'; done; \
	  exit 1; \
	fi

sanitize: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD) -G Ninja \
	  -DKV_SANITIZE=ON -DKV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory sanitize-gcc

# The command and expression tests built with g++ and the same sanitizers,
# in a folder of their own: g++ instruments what clang does not (its null
# check of a per-thread variable reached from another file misfired where
# clang's build saw nothing; sys/SYS_ThreadLocal.h). Only those test
# programs are built, so the run stays short. g++'s AddressSanitizer frames are several times larger than
# clang's: the deepest expression the parser takes needs more than the
# usual 8 MB of stack there (under 2 MB in a plain build), hence the larger
# stack of the run.
GSAN_TEST_RE = ^(cmd|expr)_
sanitize-gcc: deps
	CC=gcc CXX=g++ cmake -S . -B $(GSAN_BUILD) -G Ninja \
	  -DKV_SANITIZE=ON -DKV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(GSAN_BUILD) -j $(JOBS) --target \
	  $$(ninja -C $(GSAN_BUILD) -t targets all | sed -En 's/^((cmd|expr)_[A-Za-z0-9_]+): phony$$/\1/p')
	cd $(GSAN_BUILD) && ulimit -s 65536 && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -R '$(GSAN_TEST_RE)'

tsan: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -G Ninja \
	  -DKV_TSAN=ON -DKV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && \
	  TSAN_OPTIONS=halt_on_error=1:report_signal_unsafe=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

clean:
	rm -rf $(BUILD) $(PLAY_BUILD) $(FUZZ_BUILD) $(SAN_BUILD) $(GSAN_BUILD) $(TSAN_BUILD) $(REF_BUILD)
