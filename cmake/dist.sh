#!/bin/sh
# Packs one release archive: dist.sh OUT_DIR VERSION TARGET PROGRAM [FILE...]
# The archive varnel-VERSION-TARGET (.zip for a windows-* target, .tar.gz otherwise) holds one
# folder of that name: the program and the further files given (programs and libraries, all
# stripped), the README and LICENSE.
set -eu
out=$1 version=$2 target=$3
shift 3
[ -n "$version" ] || { echo "dist.sh: no version" >&2; exit 1; }
name="varnel-$version-$target"
stage="$out/$name"
rm -rf "$stage"
mkdir -p "$stage"
cp "$@" "$stage/"
case "$target" in
  windows-*) strip_program=i686-w64-mingw32-strip ;;
  *) strip_program=strip ;;
esac
for file in "$@"; do
  "$strip_program" --strip-unneeded "$stage/$(basename "$file")"
done
cp README.md LICENSE "$stage/"
case "$target" in
  windows-*)
    rm -f "$out/$name.zip"
    (cd "$out" && zip -q -r -X "$name.zip" "$name")
    ;;
  *)
    tar -C "$out" -czf "$out/$name.tar.gz" "$name"
    ;;
esac
rm -rf "$stage"
echo "$out/$name: $(ls "$out" | grep "^$name\.")"
