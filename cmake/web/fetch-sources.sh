#!/usr/bin/env bash
# Fetches the Debian source packages of Bullet and SQLite into DIR, for the browser build, so it
# links the same Bullet as the native one. apt reads a source list of our own, written into DIR
# from the machine's Debian mirror entries; the system's apt configuration stays as it is.
#   cmake/web/fetch-sources.sh DIR
set -euo pipefail
dir=$(realpath -m "$1")
apt_dir="$dir/apt"
# Done once per checkout: both sources unpacked and the amalgamation made.
if ls -d "$dir"/bullet-3.24*/ "$dir"/sqlite3-*/ >/dev/null 2>&1 && [ -f "$dir/sqlite-amalgamation/sqlite3.c" ]; then
  exit 0
fi
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"

# deb lines of the machine's sources (one-line and deb822 forms) become deb-src lines.
{
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && awk '$1 == "deb" { $1 = "deb-src"; print }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && uris != "")
          for (u in U) for (s in S) print "deb-src " signed " " U[u] " " S[s] " " comps
        types = ""; uris = ""; suites = ""; comps = ""; signed = ""; delete U; delete S
      }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { types = substr($0, 8) }
      /^URIs:/ { uris = substr($0, 6); n = split(uris, a, " "); for (i = 1; i <= n; i++) U[i] = a[i] }
      /^Suites:/ { n = split(substr($0, 8), a, " "); for (i = 1; i <= n; i++) S[i] = a[i] }
      /^Components:/ { comps = substr($0, 12) }
      /^Signed-By:/ { v = substr($0, 11); gsub(/^ +| +$/, "", v); signed = "[signed-by=" v "]" }
      END { flush() }' "$f"
  done
} | { grep -E 'debian' || true; } | sort -u > "$apt_dir/sources.list"
if [ ! -s "$apt_dir/sources.list" ]; then
  echo "fetch-sources: no Debian mirror in /etc/apt/sources.list*" >&2
  exit 1
fi

apt_opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts"
          -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1)
# As root, apt downloads as its own user, which cannot write into the checkout.
[ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)

apt-get "${apt_opts[@]}" -qq update
cd "$dir"
for pkg in bullet sqlite3; do
  if ! ls -d "$dir/$pkg"-*/ >/dev/null 2>&1; then
    apt-get "${apt_opts[@]}" -qq source "$pkg" >/dev/null
  fi
done
ls -d "$dir"/bullet-3.24*/ >/dev/null 2>&1 || { echo "fetch-sources: the mirror has no Bullet 3.24 source" >&2; exit 1; }

# Debian's SQLite source has no amalgamation; its own build makes one (with tclsh).
sqlite_src=$(ls -d "$dir"/sqlite3-*/ | head -1)
if [ ! -f "$dir/sqlite-amalgamation/sqlite3.c" ]; then
  rm -rf "$dir/sqlite-build" && mkdir -p "$dir/sqlite-build"
  (cd "$dir/sqlite-build" && "$sqlite_src/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
  mkdir -p "$dir/sqlite-amalgamation"
  cp "$dir/sqlite-build/sqlite3.c" "$dir/sqlite-build/sqlite3.h" "$dir/sqlite-amalgamation/"
fi
