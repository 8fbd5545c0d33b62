# make run: build and run the show. make test: build and run every test,
# in the normal build and in the sanitizer build.
# make bench: build the release program and measure it against its targets.
BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS := $(shell nproc)
# CI turns warnings into errors.
WERROR ?= OFF

.PHONY: all run test test-packages bench dos windows clean

all:
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target release_screen

run: all
	./$(BUILD)/release_screen

test-packages:
	./tools/install-test-packages

test: test-packages
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON -DCI_WARNINGS_AS_ERRORS=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SANITIZE_BUILD) -DBUILD_TESTING=ON -DSANITIZE=ON -DCI_WARNINGS_AS_ERRORS=$(WERROR) \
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

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
