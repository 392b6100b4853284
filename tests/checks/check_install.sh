#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that every program and its manual
# page arrive and that each page renders without a warning; then builds the Debian
# package and checks what it holds: stripped programs, compressed manual pages, the
# copyright file and changelog, and, where lintian is installed, no lintian error. Skips
# (77) when neither man nor groff is present.
set -u
build=$(cd "${1:?usage: check_install.sh BUILD_DIR PROGRAM...}" && pwd) || exit 2
shift
programs="$*"
if ! command -v man >/dev/null && ! command -v groff >/dev/null; then
    echo "neither man nor groff here: skipped"
    exit 77
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail=0
cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 || {
    cat "$tmp/install.log"
    exit 1
}
# A manual page of the install: there, rendering without a warning, with its title.
check_page() { # NAME SECTION
    page="$tmp/prefix/share/man/man$2/$1.$2.gz"
    if [ ! -f "$page" ]; then
        echo "missing manual page: share/man/man$2/$1.$2.gz"
        fail=1
        return
    fi
    if command -v man >/dev/null; then
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    else
        warnings=$(gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
    fi
    [ -z "$warnings" ] || { echo "$1.$2 renders with warnings:"; echo "$warnings"; fail=1; }
    gzip -dc "$page" | grep -q "^\.TH $(echo "$1" | tr a-z A-Z) $2" ||
        { echo "$1.$2: wrong title"; fail=1; }
}
for p in $programs; do
    [ -x "$tmp/prefix/bin/$p" ] || { echo "missing program: bin/$p"; fail=1; }
    check_page "$p" 1
done
check_page lumora-menu 5  # the menu script's page
# The installed README is for sysops: the walk through a first menu, not the tree's map.
readme="$tmp/prefix/share/doc/lumora/README.md"
if [ ! -f "$readme" ]; then
    echo "missing share/doc/lumora/README.md"
    fail=1
else
    grep -q "^## Writing a menu" "$readme" || { echo "the installed README lacks Writing a menu"; fail=1; }
    ! grep -q -e "^## Code map" -e "^## Layout of the tree" "$readme" ||
        { echo "the installed README holds the developers' map of the tree"; fail=1; }
fi
for f in share/lumora/sample.board share/lumora/bridge.board share/lumora/run-sample.sh \
    share/doc/lumora/copyright share/doc/lumora/changelog.gz; do
    [ -f "$tmp/prefix/$f" ] || { echo "missing $f"; fail=1; }
done
[ -x "$tmp/prefix/share/lumora/run-sample.sh" ] || { echo "run-sample.sh is not executable"; fail=1; }

if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
    # The package from the same install rules, without CPack's rebuild of the whole tree.
    # CMAKE_INSTALL_DO_STRIP strips the programs as CPACK_STRIP_FILES does in an ordinary
    # cpack run, which the install script alone would not.
    if (cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp/deb" \
        -D CPACK_INSTALL_CMAKE_PROJECTS= -D CPACK_INSTALL_SCRIPTS="$build/cmake_install.cmake" \
        -D CMAKE_INSTALL_DO_STRIP=1 -D CPACK_INSTALL_PREFIX=/usr \
        -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$tmp/cpack.log" 2>&1); then
        deb=$(ls "$tmp"/deb/*.deb 2>/dev/null | head -n 1)
        if [ -z "$deb" ]; then
            echo "cpack made no .deb"
            fail=1
        else
            [ "$(dpkg-deb -f "$deb" Package)" = lumora ] || { echo "package name"; fail=1; }
            dpkg-deb -f "$deb" Depends | grep -q libtelnet2 || { echo "no libtelnet2 dependency"; fail=1; }
            [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || { echo "no maintainer"; fail=1; }
            dpkg-deb -f "$deb" Description | sed -n 2p | grep -q "door program" ||
                { echo "no long description"; fail=1; }
            contents=$(dpkg-deb -c "$deb")
            dpkg-deb -x "$deb" "$tmp/unpacked"
            for p in $programs; do
                echo "$contents" | grep -q " \./usr/bin/$p\$" || { echo "package lacks /usr/bin/$p"; fail=1; }
                echo "$contents" | grep -q " \./usr/share/man/man1/$p\.1\.gz\$" ||
                    { echo "package lacks /usr/share/man/man1/$p.1.gz"; fail=1; }
                if command -v readelf >/dev/null &&
                    readelf -S "$tmp/unpacked/usr/bin/$p" | grep -qE '\.symtab|\.debug_info'; then
                    echo "/usr/bin/$p is not stripped"
                    fail=1
                fi
            done
            echo "$contents" | grep -q " \./usr/share/man/man5/lumora-menu\.5\.gz\$" ||
                { echo "package lacks /usr/share/man/man5/lumora-menu.5.gz"; fail=1; }
            echo "$contents" | grep -q " \./usr/share/doc/lumora/copyright\$" ||
                { echo "package lacks its copyright file"; fail=1; }
            if command -v lintian >/dev/null; then
                lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1 ||
                    { echo "lintian reports errors:"; grep -v "root privileges" "$tmp/lintian.log"; fail=1; }
            else
                echo "lintian is not installed: the package was not checked by it"
            fi
        fi
    else
        cat "$tmp/cpack.log"
        fail=1
    fi
fi
[ $fail -eq 0 ] && echo "installed: $programs, with their manual pages"
exit $fail
