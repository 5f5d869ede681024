#!/bin/sh
# Packs one release archive: dist.sh OUT_DIR VERSION TARGET PROGRAM [FILE...]
# The archive varnel-VERSION-TARGET (.zip for a windows-* target, .tar.gz otherwise) holds one
# folder of that name: the program (stripped), any further files given, the README and LICENSE.
set -eu
out=$1 version=$2 target=$3 program=$4
shift 4
[ -n "$version" ] || { echo "dist.sh: no version" >&2; exit 1; }
name="varnel-$version-$target"
stage="$out/$name"
rm -rf "$stage"
mkdir -p "$stage"
cp "$program" "$@" README.md LICENSE "$stage/"
case "$target" in
  windows-*)
    i686-w64-mingw32-strip "$stage/$(basename "$program")"
    rm -f "$out/$name.zip"
    (cd "$out" && zip -q -r -X "$name.zip" "$name")
    ;;
  *)
    strip "$stage/$(basename "$program")"
    tar -C "$out" -czf "$out/$name.tar.gz" "$name"
    ;;
esac
rm -rf "$stage"
echo "$out/$name: $(ls "$out" | grep "^$name\.")"
