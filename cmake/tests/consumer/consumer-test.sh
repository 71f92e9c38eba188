#!/bin/sh
# Installs the build into a temporary prefix, builds a program outside the
# tree against the installed package and runs it on the demo place.
# Usage: consumer-test.sh BUILD-DIR SOURCE-DIR CXX-COMPILER "CXX-FLAGS"
set -eu
build="$1" source="$2" compiler="$3" flags="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$source/cmake/tests/consumer" -B "$work/consumer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/consumer" >/dev/null

"$work/prefix/bin/mkplace" "$work/data" "$source/client/fixtures/places/demo7.place" >/dev/null
printf '[alpha-srv]\ndirectory=%s\nreported=ALPHA-SRV\n' "$work/data" >"$work/servers.ini"
row="$(QZ_SERVERS_FILE="$work/servers.ini" QZ_USER="Ann Lee" CONSUMER_PASSWORD=demo \
    TVX_OPTIONS="$work/none.ini" \
    "$work/consumer/consumer" alpha-srv 'tessaly\demo7\main.qdb' 'Documents.Meeting Minutes' Title)"
echo "first row: $row"
[ -n "$row" ]
