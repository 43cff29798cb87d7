#!/bin/sh
# Packs the gallery's synth folders into .kvs files with the project's own
# packer, the form the player reads:
#
#   tests/app/gallery/pack.sh [kvpack] [out folder] [synth ...]
#
# kvpack defaults to build/bin/kvpack (build-play/bin/kvpack when only
# `make play` has built), the out folder to build/gallery;
# without names every folder of the gallery is packed, and the default
# synth stored in the player (data/synths/default) as "default".
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
kvpack=$top/build/bin/kvpack
[ -x "$kvpack" ] || [ ! -x "$top/build-play/bin/kvpack" ] || kvpack=$top/build-play/bin/kvpack
kvpack=${1:-$kvpack}
out=${2:-$top/build/gallery}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
mkdir -p "$out"
if [ $# -eq 0 ]; then
    set -- default
    for d in "$here"/*/; do
        set -- "$@" "$(basename "$d")"
    done
fi
for name in "$@"; do
    if [ "$name" = default ]; then
        src=$top/data/synths/default
    else
        src=$here/$name
    fi
    if [ ! -f "$src/kvs/ORDER" ]; then
        echo "pack.sh: no synth folder $src" >&2
        exit 1
    fi
    "$kvpack" -s "$src" "$out/$name.kvs"
    echo "$out/$name.kvs"
done
