#!/usr/bin/env bash
# Installs a build tree into a scratch prefix and checks that the desktop integration arrived
# whole and that the freedesktop validators accept it.
# Usage: check-install.sh CMAKE BUILD_DIR APP_ID VERSION
set -uo pipefail
cmake=$1 build=$2 id=$3 version=$4

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The validators are part of the build dependencies, so their absence is a broken machine.
for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream; do
    command -v "${tool%%:*}" >/dev/null ||
        fail "${tool%%:*} is not installed (Debian package ${tool#*:}; scripts/install-deps installs it)"
done
[ "$failures" -eq 0 ] || exit 1

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=$root/usr
if ! log=$("$cmake" --install "$build" --prefix "$prefix" 2>&1); then
    echo "$log" | tail -n 5
    fail "cmake --install $build failed"
    exit 1
fi

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
icons=$prefix/share/icons/hicolor
expected=("$prefix/bin/zebrin" "$prefix/bin/zebrin-scan" "$prefix/share/man/man1/zebrin-scan.1.gz"
          "$prefix/share/man/man1/zebrin.1.gz" "$prefix/share/doc/zebrin/changelog.gz"
          "$desktop" "$metainfo" "$icons/scalable/apps/$id.svg")
for size in 16 32 48 64 128 256; do
    expected+=("$icons/${size}x${size}/apps/$id.png")
done
for f in "${expected[@]}"; do
    [ -s "$f" ] || fail "missing ${f#"$prefix"/}"
done
for program in zebrin zebrin-scan; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
# The man page reads without a complaint from man's own checker, where it is installed.
if command -v groff >/dev/null; then
    for page in zebrin.1 zebrin-scan.1; do
        out=$(gzip -dc "$prefix/share/man/man1/$page.gz" | groff -man -ww -z 2>&1)
        [ -z "$out" ] || fail "$page: $out"
    done
fi

if [ -f "$desktop" ]; then
    # The validator prints only problems, so any output counts as a rejection.
    out=$(desktop-file-validate "$desktop" 2>&1)
    [ $? -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate: $out"
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    [ -x "$prefix/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not an installed program"
    grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the icon $id"
fi

if [ -f "$metainfo" ]; then
    # Validating the tree also checks that the launchable desktop entry is installed beside it.
    out=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $out"
    grep -q "<release version=\"$version\"" "$metainfo" ||
        fail "the metainfo has no release entry for version $version"
fi

# The Debian package passes lintian without an error, where lintian is installed (and cpack can
# build the package from this tree).
if command -v lintian >/dev/null && command -v dpkg-deb >/dev/null; then
    cpack=$(dirname "$cmake")/cpack
    if (cd "$build" && "$cpack" -G DEB -B "$root/deb" >/dev/null 2>&1); then
        deb=$(ls "$root"/deb/*.deb 2>/dev/null | head -n 1)
        if [ -n "$deb" ]; then
            errors=$(lintian --fail-on none "$deb" 2>/dev/null | grep '^E:')
            [ -z "$errors" ] || fail "lintian: $errors"
        fi
    fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed tree complete and valid (${#expected[@]} files)"
