#!/usr/bin/env bash
# Set-up test: on a machine whose node and npm are Debian 12's own (18.x),
# `make build` in a copy of the tree brings the pinned Node into .tools/node,
# that Node runs the web build, and a second run of the set-up and the web
# build (`make web`; the native part is the first's again) reuses it without
# going to the registry. A failed download leaves nothing marked as ready.
# Debian's nodejs and npm are unpacked into build/node-setup with apt-get
# download and dpkg -x; the machine's own Node is left alone. Needs the Debian
# and npm registries: `SKIP_SUITES=node-setup make test` leaves it out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/build/node-setup
deb=$work/debian
tree=$work/tree
pinned=$(sed -n 's/^NODE_VERSION := //p' "$root/Makefile")
fail() { echo "FAIL: $*" >&2; exit 1; }
# Debian's nodejs 18 with npm and everything npm needs, unpacked (kept between runs).
if [ ! -x "$deb/usr/bin/node" ]; then
  rm -rf "$work/debs" "$deb" && mkdir -p "$work/debs" "$deb"
  version=$(apt-cache madison nodejs | awk -F'|' '$2 ~ /^ *18\./ { gsub(/ /, "", $2); print $2; exit }')
  [ -n "$version" ] || fail "no Debian nodejs 18 in apt's lists (run apt-get update)"
  # npm's own modules are Debian packages of their own; take those and any
  # library the machine lacks.
  mapfile -t packages < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
      --no-breaks --no-replaces --no-enhances npm "libnode108=$version" | grep '^[a-z0-9]' | sort -u |
    while read -r p; do
      case $p in nodejs|npm) ;; node-*|libjs-*|libnode108) echo "$p" ;;
        *) dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p" ;; esac
    done)
  (cd "$work/debs" && apt-get download -q "nodejs=$version" "libnode108=$version" npm \
    $(printf '%s\n' "${packages[@]}" | grep -v '^libnode108$')) > "$work/download.log" 2>&1 \
    || fail "apt-get download failed (see $work/download.log)"
  for f in "$work"/debs/*.deb; do dpkg -x "$f" "$deb"; done
  # Debian's links point at /usr/...: point them into the unpacked tree.
  find "$deb" -type l -lname '/*' | while read -r link; do ln -sfn "$deb$(readlink "$link")" "$link"; done
fi

# node and npm as a fresh Debian 12 has them, first on PATH.
mkdir -p "$work/bin"
cat > "$work/bin/node" <<EOF
#!/bin/sh
# Debian's node reads built-in modules from /usr/share/nodejs and packages
# from /usr/lib: it sees the unpacked ones there, in a mount namespace of its
# own (the machine's /usr stays as it is).
export NODE_PATH="$deb/usr/share/nodejs:$deb/usr/lib/nodejs:$deb/usr/lib/x86_64-linux-gnu/nodejs"
export LD_LIBRARY_PATH="$deb/usr/lib/x86_64-linux-gnu"
exec unshare --mount --propagation private sh -c \\
  'mount -t overlay overlay -o "lowerdir=\$0/usr/share:/usr/share" /usr/share && exec "\$0/usr/bin/node" "\$@"' "$deb" "\$@"
EOF
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$work/bin/node" "$deb/usr/share/nodejs/npm/bin/npm-cli.js" > "$work/bin/npm"
chmod +x "$work/bin/node" "$work/bin/npm"
export PATH="$work/bin:$PATH"
debian_version=$(node --version)
[[ $debian_version == v18.* ]] || fail "the unpacked Debian node answers $debian_version"
npm --version > /dev/null || fail "the unpacked Debian npm does not start"

# A copy of the tree as a clone would have it: no build/, node_modules or .tools.
rm -rf "$tree" && mkdir -p "$tree"
(cd "$root" && git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$tree")

# A registry that cannot be reached: one clear line, and nothing marked ready.
if (cd "$tree" && npm_config_registry=http://127.0.0.1:9/ npm_config_fetch_retries=0 make node) > "$work/offline.log" 2>&1; then
  fail "make node succeeded without a registry"
fi
grep -q "^Could not install Node.js $pinned from the npm registry" "$work/offline.log" || fail "no clear line: $(tail -n 3 "$work/offline.log")"
[ ! -e "$tree/.tools/node" ] || fail "a failed install left .tools/node behind"

# First build: installs the pinned Node and builds with it.
(cd "$tree" && make build JOBS="${JOBS:-$(nproc)}") > "$work/first.log" 2>&1 || { tail -n 30 "$work/first.log"; fail "first make build"; }
grep -q "^Installing Node.js $pinned into .tools/node" "$work/first.log" || fail "the first build did not install the pinned Node"
[ -f "$tree/.tools/node/.installed" ] || fail "no installed marker"
read -r built_version built_by < "$tree/build/web-build-node"
[ "$built_version" = "v$pinned" ] || fail "the web build ran on $built_version"
[[ $built_by == "$tree/.tools/node/"* ]] || fail "the web build ran on $built_by"
[ -x "$tree/build/release/norvane" ] && [ -x "$tree/build/test/norvane" ] || fail "no binaries"
marker=$(stat -c %Y "$tree/.tools/node/.installed")

# Second run: the same Node, and no registry needed.
(cd "$tree" && npm_config_registry=http://127.0.0.1:9/ npm_config_fetch_retries=0 make web) \
  > "$work/second.log" 2>&1 || { tail -n 30 "$work/second.log"; fail "second make web"; }
! grep -q "^Installing Node.js" "$work/second.log" || fail "the second build installed Node again"
! grep -q "npm ci" "$work/second.log" || fail "the second build reinstalled node_modules"
[ "$(stat -c %Y "$tree/.tools/node/.installed")" = "$marker" ] || fail "the marker was rewritten"
read -r built_version _ < "$tree/build/web-build-node"
[ "$built_version" = "v$pinned" ] || fail "the second web build ran on $built_version"

# The native addon was built for the pinned Node's ABI.
"$tree/.tools/node/node_modules/.bin/node" -e 'new (require(process.argv[1]))(":memory:").close()' \
  "$tree/web/node_modules/better-sqlite3" || fail "better-sqlite3 does not load under the pinned Node"

echo "ok: Debian's node $debian_version on PATH; the build ran on the pinned v$pinned and reused it"
rm -rf "$tree"
