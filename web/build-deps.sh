#!/bin/bash
# Builds the libraries the web build of the engine links as static WebAssembly libraries, from Debian's own source
# packages, into a cache prefix. Each library is built once: a stamp file per library records it.
# Usage: web/build-deps.sh CACHE_DIR JOBS
set -euo pipefail
cache=$1
jobs=${2:-6}
prefix=$cache/prefix
src=$cache/src
mkdir -p "$prefix" "$src" "$cache/build"
release=$(awk '/^Suites:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The source packages come from the same suites as the binary ones.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/kelo-web-src.sources
  [ -f "$list" ] && return 0
  local sudo=
  [ "$(id -u)" = 0 ] || sudo=sudo
  local suites
  suites=$(awk '/^Types: *deb/{d=1} d&&/^URIs:/{u=$2} d&&/^Suites:/{$1="";s=$0} d&&/^Components:/{$1="";c=$0} /^$/{if(d&&u!="") print u"|"s"|"c; d=0;u=""} END{if(d&&u!="") print u"|"s"|"c}' \
    /etc/apt/sources.list.d/debian.sources)
  local entries=$cache/deb-src.sources
  : > "$entries"
  while IFS='|' read -r uri s c; do
    printf 'Types: deb-src\nURIs: %s\nSuites:%s\nComponents:%s\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n' \
      "$uri" "$s" "$c" >> "$entries"
  done <<< "$suites"
  $sudo cp "$entries" "$list"
  $sudo apt-get update -q
}

# fetch PACKAGE: unpacks the source package once; prints its folder.
fetch() {
  local pkg=$1
  if ! ls -d "$src/$pkg"/*/ > /dev/null 2>&1; then
    ensure_deb_src
    rm -rf "$src/$pkg" && mkdir -p "$src/$pkg"
    # The newest version first; if its mirror does not serve sources (security updates may not),
    # the release's own version.
    (cd "$src/$pkg" && { apt-get source -q "$pkg" || { rm -rf ./*; apt-get source -q "$pkg/$release"; }; } \
      > "$src/$pkg.log" 2>&1) || { cat "$src/$pkg.log"; exit 1; }
  fi
  ls -d "$src/$pkg"/*/ | head -1
}

# cmake_lib NAME PACKAGE [cmake options...]
cmake_lib() {
  local name=$1 pkg=$2
  shift 2
  [ -f "$prefix/.done-$name" ] && return 0
  echo "== $name (from Debian source package $pkg)"
  local dir
  dir=$(fetch "$pkg")
  rm -rf "$cache/build/$name"
  emcmake cmake -S "$dir" -B "$cache/build/$name" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" \
    > "$cache/build/$name.log" 2>&1 || { tail -30 "$cache/build/$name.log"; exit 1; }
  cmake --build "$cache/build/$name" -j "$jobs" >> "$cache/build/$name.log" 2>&1 || { tail -30 "$cache/build/$name.log"; exit 1; }
  cmake --install "$cache/build/$name" >> "$cache/build/$name.log" 2>&1 || { tail -30 "$cache/build/$name.log"; exit 1; }
  touch "$prefix/.done-$name"
}

# Debian's zlib source drops the Windows files its CMake build names: use its own configure.
if [ ! -f "$prefix/.done-zlib" ]; then
  echo "== zlib (from Debian source package zlib)"
  dir=$(fetch zlib)
  rm -rf "$cache/build/zlib" && cp -r "$dir" "$cache/build/zlib"
  (cd "$cache/build/zlib" && emconfigure ./configure --static --prefix="$prefix" && emmake make -j "$jobs" libz.a &&
    emmake make install) > "$cache/build/zlib.log" 2>&1 || { tail -30 "$cache/build/zlib.log"; exit 1; }
  touch "$prefix/.done-zlib"
fi
# CMake's type-size probe reads nothing back from a WebAssembly object: give wasm32's sizes.
sizes=()
for t in INT16:2 UINT16:2 U_INT16:2 SHORT:2 INT32:4 UINT32:4 U_INT32:4 INT:4 LONG:4 INT64:8 LONG_LONG:8; do
  sizes+=("-DHAVE_${t%%:*}_SIZE=TRUE" "-D${t%%:*}_SIZE=${t##*:}")
done
cmake_lib ogg libogg -DINSTALL_DOCS=OFF "${sizes[@]}"
cmake_lib vorbis libvorbis
cmake_lib pugixml pugixml -DPUGIXML_BUILD_TESTS=OFF
cmake_lib freetype freetype -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON
cmake_lib box2d box2d -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
cmake_lib bullet bullet -DBUILD_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_CPU_DEMOS=OFF \
  -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON \
  -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF
cmake_lib sdl2 libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF

# stb is headers only: Debian's libstb-dev (installed for the desktop build) serves both.
if [ ! -f "$prefix/.done-stb" ]; then
  mkdir -p "$prefix/include/stb" && cp /usr/include/stb/*.h "$prefix/include/stb/"
  touch "$prefix/.done-stb"
fi

# Recast/Detour and ENet are not built: the mirror serves no source for them, so the web build
# leaves out navigation and UDP networking.
# Everything here is static: what the libraries need privately is needed by whoever links them.
for pc in "$prefix"/lib/pkgconfig/*.pc; do
  grep -q '^# kelo: static' "$pc" && continue
  sed -i -e 's/^Requires\.private:/Requires:/' -e 's/^Libs\.private:\(.*\)/Libs.private:\1\nLibs.static:\1/' "$pc"
  extra=$(sed -n 's/^Libs\.static://p' "$pc")
  sed -i -e '/^Libs\.static:/d' -e "s|^Libs:\(.*\)|Libs:\1 $extra|" "$pc"
  echo '# kelo: static' >> "$pc"
done
echo "dependencies ready in $prefix"
