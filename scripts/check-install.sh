#!/bin/sh
# Checks the installation and the Debian package, with the man pages they carry:
#   - the man pages format with man and groff without a single warning;
#   - cmake --install into a scratch prefix (and with DESTDIR) puts the programs, the wrapper
#     script, the man pages, the guide and the examples where they belong, and nothing outside
#     the prefix;
#   - the installed man pages are found by man, an installed program runs, and so does the
#     installed wrapper, with the showdisc installed beside it;
#   - the version is the project's everywhere it is written: the man pages, the guide, the
#     package and its changelog;
#   - the Debian package built by CPack has its name, version, maintainer, dependencies and
#     files, its copyright file and changelog, and lintian finds no error and no warning in it;
#   - with --dpkg (as root): the package installs with dpkg, its programs and man pages are on
#     the path, and it removes cleanly.
#
# Usage: scripts/check-install.sh [--dpkg] [BUILD_DIR]
# BUILD_DIR is a configured and built tree; without one the script makes its own release build.
set -u
cd "$(dirname "$0")/.." || exit 1
source_dir=$(pwd)

with_dpkg=0
build=""
for arg in "$@"; do
  case "$arg" in
    --dpkg) with_dpkg=1 ;;
    *) build="$arg" ;;
  esac
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/discora-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

passed=0
failed=0
pass() {
  passed=$((passed + 1))
  echo "ok: $1"
}
fail() {
  failed=$((failed + 1))
  echo "FAIL: $1"
  [ -s "$scratch/why" ] && sed 's/^/    /' "$scratch/why"
  : >"$scratch/why"
}
# check DESCRIPTION COMMAND...: passes when the command succeeds and says nothing on stderr.
check() {
  what=$1
  shift
  if "$@" >/dev/null 2>"$scratch/why" && [ ! -s "$scratch/why" ]; then
    pass "$what"
  else
    [ -s "$scratch/why" ] || echo "command failed: $*" >"$scratch/why"
    fail "$what"
  fi
}
# expect DESCRIPTION TEST...: a plain test, with a note when it fails.
expect() {
  what=$1
  shift
  if "$@"; then
    pass "$what"
  else
    echo "not true: $*" >"$scratch/why"
    fail "$what"
  fi
}

pages="showdisc setdisc viewdisc discora-door korvex-watch"

# --- The pages themselves ---------------------------------------------------------------------
for page in $pages; do
  src="docs/$page.1"
  check "$src formats with man" env MANWIDTH=80 man --warnings -E UTF-8 -l "$src"
  check "$src formats with groff -ww" groff -ww -man -Tutf8 "$src"
  expect "$src is the page for $page" grep -q "^$page \\\\- " "$src"
done

# --- A build to install from ------------------------------------------------------------------
if [ -z "$build" ]; then
  build="$scratch/build"
  echo "building a release tree in $build"
  if ! cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKORVEX_TESTS=OFF >"$scratch/build.log" 2>&1 ||
     ! cmake --build "$build" >>"$scratch/build.log" 2>&1; then
    tail -20 "$scratch/build.log"
    echo "check-install: $passed passed, $((failed + 1)) failed"
    exit 1
  fi
fi
build=$(cd "$build" && pwd)

# --- The version, written in one place (the project's) ----------------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
expect "the build knows the project's version" test -n "$version"
for page in $pages; do
  expect "docs/$page.1 is of Discora $version" grep -q "^\\.TH .* \"Discora $version\"" "docs/$page.1"
done
expect "the guide installs discora_$version" grep -q "discora_${version}_" docs/sysop-guide.md

programs="setdisc viewdisc discora-door korvex-watch"
# showdisc is checked whenever the build has it as a target.
if cmake --build "$build" --target help 2>/dev/null |
    grep -Eq '^(\.\.\. )?showdisc(: phony)?$'; then
  programs="showdisc $programs"
else
  echo "note: this build has no showdisc target; its program is not checked"
fi

# --- cmake --install --prefix -----------------------------------------------------------------
prefix="$scratch/prefix"
# The build tree has one install manifest, which another install from the same tree (a second
# test run at the same time) would write over: each install and the copy of its manifest are
# made under one lock.
check "cmake --install --prefix" flock "$build/.install-lock" sh -c \
  'cmake --install "$1" --prefix "$2" && cp "$1/install_manifest.txt" "$3"' \
  sh "$build" "$prefix" "$scratch/manifest"

for program in $programs; do
  expect "bin/$program installed and executable" test -x "$prefix/bin/$program"
done
for page in $pages; do
  installed=""
  for candidate in "$prefix/share/man/man1/$page.1" "$prefix/share/man/man1/$page.1.gz"; do
    [ -f "$candidate" ] && installed=$candidate
  done
  expect "man page $page(1) installed" test -n "$installed"
  [ -n "$installed" ] &&
    check "installed $page(1) formats" env MANWIDTH=80 man --warnings -E UTF-8 -l "$installed"
  check "man -M finds $page(1)" man -M "$prefix/share/man" -w "$page"
done
for doc in README.md docs/sysop-guide.md; do
  name=$(basename "$doc")
  expect "share/doc/discora/$name installed" cmp -s "$doc" "$prefix/share/doc/discora/$name"
done
expect "share/doc/discora/copyright installed" \
  cmp -s debian/copyright "$prefix/share/doc/discora/copyright"
expect "share/doc/discora/changelog.gz installed" test -f "$prefix/share/doc/discora/changelog.gz"
for example in examples/*; do
  name=$(basename "$example")
  expect "example $name installed" cmp -s "$example" "$prefix/share/doc/discora/examples/$name"
done

# Everything the install wrote lies under the prefix.
outside=$(grep -v "^$prefix/" "$scratch/manifest" || true)
expect "nothing installed outside the prefix" test -z "$outside"

# An installed program runs from where it was installed: viewdisc in a directory without
# tavo.bbs ends with DOS error 2, file not found.
run="$scratch/run"
mkdir -p "$run"
(cd "$run" && KORVEX_CONSOLE=none "$prefix/bin/viewdisc" </dev/null >/dev/null 2>&1)
status=$?
expect "installed viewdisc runs and ends with 2 without tavo.bbs" test "$status" -eq 2

# The installed wrapper starts the showdisc installed beside it: a DOOR32.SYS local call in a
# home of its own, on a node with no keyboard, ends at once with 0 and logs the caller.
if [ -x "$prefix/bin/showdisc" ]; then
  home="$scratch/home"
  mkdir -p "$home/node2"
  printf 'BBSTYPE DOOR32\r\n' >"$home/tavo.cfg"
  printf 'Encarta 97\r\n' >"$home/tavo.bbs"
  printf '0\r\n0\r\n0\r\nBBS\r\n1\r\nIda Lind\r\n\r\n10\r\n30\r\n1\r\n2\r\n' \
    >"$home/node2/DOOR32.SYS"
  (cd "$run" && KORVEX_CONSOLE=none KORVEX_LOG="$scratch/door.log" \
    "$prefix/bin/discora-door" --home "$home" --drop-dir "$home/node{node}" 2 \
    </dev/null >/dev/null 2>&1)
  status=$?
  expect "installed discora-door runs the installed showdisc" test "$status" -eq 0
  expect "the door it ran read the node's drop file" grep -q 'caller="IDA LIND"' "$scratch/door.log"
fi
# The installed watcher looks into a watch directory of its own: with no door running it says so
# and ends with 0.
out=$(KORVEX_WATCH_DIR="$scratch/no-watch" "$prefix/bin/korvex-watch" 2>&1)
status=$?
expect "installed korvex-watch runs and lists no door" \
  test "$status" -eq 0 -a "$out" = "No door is running (no watch directory $scratch/no-watch)."

"$prefix/bin/discora-door" --home "$scratch/no-such-home" >/dev/null 2>&1
status=$?
expect "installed discora-door stops with 2 on a home it cannot change to" test "$status" -eq 2

# --- DESTDIR, as packagers use it -------------------------------------------------------------
staged="$scratch/staged"
DESTDIR="$staged" flock "$build/.install-lock" cmake --install "$build" --prefix /usr >/dev/null 2>&1
expect "DESTDIR puts setdisc under DESTDIR/usr" test -x "$staged/usr/bin/setdisc"
staged_page=""
for candidate in "$staged"/usr/share/man/man1/showdisc.1*; do
  [ -f "$candidate" ] && staged_page=$candidate
done
expect "DESTDIR puts the man pages under DESTDIR/usr" test -n "$staged_page"

# --- The Debian package -----------------------------------------------------------------------
if command -v dpkg-deb >/dev/null 2>&1 && command -v cpack >/dev/null 2>&1; then
  if (cd "$build" && cpack -G DEB -B "$scratch/deb") >"$scratch/cpack.log" 2>&1; then
    pass "cpack -G DEB builds a package"
  else
    tail -20 "$scratch/cpack.log" >"$scratch/why"
    fail "cpack -G DEB builds a package"
  fi
  deb=""
  for candidate in "$scratch"/deb/discora_*.deb; do
    [ -f "$candidate" ] && deb=$candidate
  done
  if [ -n "$deb" ]; then
    expect "package name is discora" test "$(dpkg-deb -f "$deb" Package)" = discora
    expect "package version is $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
    expect "package has a maintainer" test -n "$(dpkg-deb -f "$deb" Maintainer)"
    expect "package has a description" test -n "$(dpkg-deb -f "$deb" Description)"
    depends=$(dpkg-deb -f "$deb" Depends)
    # The programs link the C++ run-time in (unless built otherwise), so the C library is the
    # one dependency a package must always have.
    for library in libc6; do
      case " $depends," in
        *" $library "* | *" $library,"*) pass "package depends on $library" ;;
        *)
          echo "Depends: $depends" >"$scratch/why"
          fail "package depends on $library"
          ;;
      esac
    done
    dpkg-deb -c "$deb" | awk '{print $NF}' >"$scratch/contents"
    for program in $programs; do
      expect "package holds /usr/bin/$program" grep -qx "./usr/bin/$program" "$scratch/contents"
    done
    for page in $pages; do
      expect "package holds $page(1)" grep -Eqx "./usr/share/man/man1/$page\\.1(\\.gz)?" \
        "$scratch/contents"
    done
    expect "package holds the sysop's guide" \
      grep -qx "./usr/share/doc/discora/sysop-guide.md" "$scratch/contents"
    expect "package holds the examples" \
      grep -qx "./usr/share/doc/discora/examples/tavo.cfg" "$scratch/contents"
    unpacked="$scratch/unpacked"
    dpkg-deb -x "$deb" "$unpacked"
    expect "package holds the copyright file" \
      cmp -s debian/copyright "$unpacked/usr/share/doc/discora/copyright"
    newest=$(gzip -dc "$unpacked/usr/share/doc/discora/changelog.gz" 2>/dev/null | head -1)
    expect "the changelog's newest entry is of $version" \
      test "${newest%%)*}" = "discora ($version"
    # lintian, when it runs as root, says on standard error that it would rather not; that is
    # no finding about the package.
    if command -v lintian >/dev/null 2>&1; then
      if lintian --fail-on error,warning "$deb" >"$scratch/lintian" 2>"$scratch/lintian.err" &&
          ! grep -Eq '^[EW]: ' "$scratch/lintian"; then
        pass "lintian finds no error and no warning"
      else
        cat "$scratch/lintian" "$scratch/lintian.err" >"$scratch/why"
        fail "lintian finds no error and no warning"
      fi
    else
      echo "lintian is missing: scripts/deps.sh installs it" >"$scratch/why"
      fail "lintian finds no error and no warning"
    fi
  fi
else
  echo "note: dpkg-deb or cpack missing; the package is not checked"
fi

# --- dpkg -i and dpkg -r (changes this machine: only on request, as root) ---------------------
if [ "$with_dpkg" -eq 1 ]; then
  if [ "$(id -u)" -ne 0 ] || [ -z "${deb:-}" ]; then
    echo "installing the package needs root and a built package" >"$scratch/why"
    fail "dpkg -i"
  elif dpkg-query -W discora >/dev/null 2>&1; then
    echo "discora is already installed here; not touching it" >"$scratch/why"
    fail "dpkg -i"
  else
    check "dpkg -i installs the package" dpkg -i "$deb"
    for program in $programs; do
      expect "$program on the path" test "$(command -v "$program")" = "/usr/bin/$program"
    done
    for page in $pages; do
      check "man finds $page(1)" man -w "$page"
    done
    check "dpkg -r removes the package" dpkg -r discora
    for program in $programs; do
      expect "$program gone after removal" test ! -e "/usr/bin/$program"
    done
    expect "nothing left in /usr/share/doc/discora" test ! -e /usr/share/doc/discora
  fi
fi

echo "check-install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
