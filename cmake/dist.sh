#!/bin/sh
# Packs one release archive: dist.sh OUT_DIR VERSION TARGET PROGRAM [FILE...]
# The archive varnel-VERSION-TARGET (.zip for a windows-* target, .tar.gz otherwise) holds one
# folder of that name: the program and the further files given (programs and libraries, all
# stripped), the user's guide GUIDE.md as README.txt, and LICENSE; in a Windows zip the two texts
# have CR LF line ends, which every Windows editor shows as lines.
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
  windows-i686) strip_program=i686-w64-mingw32-strip ;;
  windows-x86_64) strip_program=x86_64-w64-mingw32-strip ;;
  *) strip_program=strip ;;
esac
for file in "$@"; do
  "$strip_program" --strip-unneeded "$stage/$(basename "$file")"
done
cp GUIDE.md "$stage/README.txt"
cp LICENSE "$stage/"
case "$target" in
  windows-*)
    for text in README.txt LICENSE; do
      sed 's/\r*$/\r/' "$stage/$text" > "$stage/$text.crlf"
      mv "$stage/$text.crlf" "$stage/$text"
    done
    rm -f "$out/$name.zip"
    (cd "$out" && zip -q -r -X "$name.zip" "$name")
    ;;
  *)
    tar -C "$out" -czf "$out/$name.tar.gz" "$name"
    ;;
esac
rm -rf "$stage"
echo "$out/$name: $(ls "$out" | grep "^$name\.")"
