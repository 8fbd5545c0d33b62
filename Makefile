# make run: build and run the show. make test: build and run every test,
# in the normal build and in the sanitizer build.
# make bench: build the release program and measure it against its targets.
# make web: build the web page (build/web/site/, the folder to publish).
# make bench-web: build the web page and measure it in every browser engine.
# make release: build dist/, the release folder with a file for each machine.
BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS := $(shell nproc)
# CI turns warnings into errors.
WERROR ?= OFF

.PHONY: all run test test-packages bench dos windows web bench-web release clean

all:
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target release_screen

run: all
	./$(BUILD)/release_screen

test-packages:
	./tools/install-test-packages

test: test-packages
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON -DTEST_SELECT_WAIT=ON -DCI_WARNINGS_AS_ERRORS=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SANITIZE_BUILD) -DBUILD_TESTING=ON -DTEST_SELECT_WAIT=ON -DSANITIZE=ON \
	  -DCI_WARNINGS_AS_ERRORS=$(WERROR) \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target show_bench
	$(BUILD)/bench/show_bench

# make dos: the DOS program, build/dos/RSCREEN.COM, and its size.
dos:
	cmake -S . -B $(BUILD)/dos --toolchain console/dos/toolchain.cmake -DCI_WARNINGS_AS_ERRORS=$(WERROR)
	cmake --build $(BUILD)/dos -j $(JOBS) --target rscreen_com dos_test_helper

# make windows: the Windows program, build/windows/release_screen.exe, and its size.
windows:
	cmake -S . -B $(BUILD)/windows --toolchain console/windows/mingw-w64.cmake -DCI_WARNINGS_AS_ERRORS=$(WERROR)
	cmake --build $(BUILD)/windows -j $(JOBS) --target release_screen
	@echo "$(BUILD)/windows/release_screen.exe: $$(($$(stat -c %s $(BUILD)/windows/release_screen.exe) / 1024)) KiB"

# On some machines' node, emcc finds its JavaScript modules only through NODE_PATH.
WEB_BUILD := $(BUILD)/web
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs

web:
	@command -v emcmake >/dev/null || { echo "make web needs emscripten: apt-get install emscripten"; exit 1; }
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD)
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# Lighthouse, for make bench-web, as its lock file has it.
web/bench/node_modules/.package-lock.json: web/bench/package.json web/bench/package-lock.json
	cd web/bench && npm ci --no-audit --no-fund

# The show's pictures and beat, from the model, for the benchmark to time the page against.
WEB_BENCH := $(BUILD)/web-bench
bench-web: web web/bench/node_modules/.package-lock.json
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target show_pictures
	rm -rf $(WEB_BENCH) && mkdir -p $(WEB_BENCH)/pictures
	$(BUILD)/show_pictures $(WEB_BENCH)/pictures 07
	python3 web/tests/page_bench.py --site $(WEB_BUILD)/site --one-file-page $(WEB_BUILD)/release_screen.html \
	  --pictures $(WEB_BENCH)/pictures --lighthouse web/bench/node_modules/lighthouse/cli/index.js

release:
	./release/build-release dist $(BUILD)/release

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
