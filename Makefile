# The two commands of the README: `make run` and `make test`. Everything else lives in scripts/.
.PHONY: all build deps frontend native tests run test clean

# The project's own Node (scripts/lib/node.sh) goes first whenever install-deps has put one there.
export PATH := $(CURDIR)/.tools/node/bin:$(PATH)

all: build

deps:
	@bash scripts/install-deps

# The front end is built again only when a file of it changed since the last build: an unchanged
# out/ also spares the native builds embedding it anew.
frontend: deps
	@if [ -f out/index.html ] && [ -z "$$(find frontend -path frontend/node_modules -prune -o \
	    -path frontend/.tsbuild -prune -o -path frontend/.vite-cache -prune -o \
	    -type f -newer out/index.html -print -quit)" ]; then \
	  echo "front end: out/ is up to date"; \
	else \
	  cd frontend && npm run --silent build; \
	fi

native: frontend
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build

build: native

# The sanitized test build with its GoogleTest suites and test tools.
tests: frontend
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLMEK_TESTS=ON -DTOLMEK_SANITIZE=ON
	cmake --build build/asan

run: build
	@bash scripts/run

test: build tests
	@bash scripts/test-all

clean:
	rm -rf build out frontend/.tsbuild frontend/.vite-cache
