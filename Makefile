# Norvane: `make run` sets everything up and starts the program;
# `make test` sets everything up and runs every suite.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

DEB_PACKAGES := build-essential cmake ninja-build pkg-config git \
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libsqlite3-dev libbrotli-dev \
  libsodium-dev libcurl4-openssl-dev nlohmann-json3-dev libgtest-dev libgmock-dev \
  xvfb openbox webkit2gtk-driver gnome-keyring libsecret-tools dbus dbus-x11 xdotool x11-utils wmctrl \
  clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: setup deps web build run test test-native test-web test-e2e bench fuzz clean

setup: deps web/node_modules/.installed e2e/node_modules/.installed

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
	@command -v node >/dev/null || { DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq nodejs npm; }
	@node -e 'process.exit(+process.versions.node.split(".")[0] >= 20 ? 0 : 1)' || { echo "Norvane needs Node.js 20 or newer (found $$(node --version))"; exit 1; }

web/node_modules/.installed: web/package.json web/package-lock.json
	cd web && npm ci --no-audit --no-fund
	touch $@

e2e/node_modules/.installed: e2e/package.json e2e/package-lock.json
	cd e2e && npm ci --no-audit --no-fund
	touch $@

web: setup
	cd web && npx vite build --logLevel warn

build: web
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVANE_TESTS=OFF >/dev/null
	cmake --build build/release -j $(JOBS)
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVANE_AUTOMATION=ON -DNORVANE_TESTS=ON >/dev/null
	cmake --build build/test -j $(JOBS)

run: build
	./build/release/norvane

test: build
	./scripts/test-all.sh

# `make fuzz FUZZ_SECONDS=3600` fuzzes for as long as asked (each target).
FUZZ_SECONDS ?= 300
fuzz: setup
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./scripts/fuzz.sh

bench: build
	./scripts/bench-all.sh

clean:
	rm -rf build web/dist-desktop
