#!/usr/bin/env bash
# Builds a fuzz target with clang, AddressSanitizer and UndefinedBehaviorSanitizer, then runs
# it on its seed corpus: fuzz/build.sh [seconds] [probe|load]
#   probe: the header probe alone (fuzz/corpus)
#   load:  the whole load path of the image face (fuzz/corpus-load), with a lowered pixel
#          limit so that one input stays within the memory limit under the sanitizers
# One input may take at most a second: a slower one is a finding (unbounded work).
# Findings are written to build/fuzz/findings; each one becomes a fixture in tests/fuzz-findings.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/.."
out="$root/build/fuzz"
seconds="${1:-60}"
target="${2:-probe}"
mkdir -p "$out/findings"
dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed" ||
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libclang-rt-14-dev; }
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fPIC -I"$root/src"
       -DQT_STATICPLUGIN -Wno-macro-redefined)
qt=(Qt6Core Qt6Gui Qt6Concurrent libjpeg)
ic="$root/src/imagecontrol"
# The photo format readers, each with its library when it is installed; their plugins need moc.
fm="$ic/formats"
photo=("$fm/PhotoFormats.cpp" "$fm/DeviceSource.cpp" "$fm/HeifBoxes.cpp" "$fm/SvgSize.cpp" "$fm/ContainerCheckPhoto.cpp"
       "$fm/PhotoProbe.cpp" "$fm/Cicp.cpp")
mkdir -p "$out/moc"
extra_libs=()
flags+=(-I"$out/moc")
add_format() { # macro pkg-config-modules plugin-class sources...
  local macro="$1" mods="$2" plugin="$3"; shift 3
  pkg-config --exists $mods || return 0
  flags+=(-D"$macro" $(pkg-config --cflags $mods))
  qt+=($mods)
  /usr/lib/qt6/libexec/moc $(pkg-config --cflags-only-I Qt6Gui) -I"$root/src" "$fm/$plugin.h" -o "$out/moc/moc_$plugin.cpp"
  for s in "$@"; do photo+=("$fm/$s"); done
}
add_format VEV_HAVE_HEIF libheif CHeifPlugin CHeifHandler.cpp CHeifPlugin.cpp
add_format VEV_HAVE_AVIF libavif CAvifPlugin CAvifHandler.cpp CAvifPlugin.cpp
add_format VEV_HAVE_JXL "libjxl libjxl_threads" CJxlPlugin CJxlHandler.cpp CJxlPlugin.cpp JxlInfo.cpp
add_format VEV_HAVE_RAW libraw_r CRawPlugin CRawHandler.cpp CRawPlugin.cpp RawFile.cpp RawStream.cpp
# Metafiles: libwmf through pkg-config, libemf2svg by its header and library alone.
if pkg-config --exists libwmf || [ -f /usr/include/emf2svg.h ]; then
  pkg-config --exists libwmf && { flags+=(-DVEV_HAVE_WMF $(pkg-config --cflags libwmf)); qt+=(libwmf); }
  [ -f /usr/include/emf2svg.h ] && { flags+=(-DVEV_HAVE_EMF); extra_libs+=(-lemf2svg); }
  flags+=(-DVEV_HAVE_METAFILE)
  /usr/lib/qt6/libexec/moc $(pkg-config --cflags-only-I Qt6Gui) -I"$root/src" "$fm/CMetafilePlugin.h" -o "$out/moc/moc_CMetafilePlugin.cpp"
  photo+=("$fm/CMetafileHandler.cpp" "$fm/CMetafilePlugin.cpp")
fi
photo+=("$fm/MetafileSvg.cpp" "$ic/ContainerCheckMetafile.cpp" "$fm/TgaImage.cpp" "$fm/CTgaHandler.cpp")
/usr/lib/qt6/libexec/moc $(pkg-config --cflags-only-I Qt6Gui) -I"$root/src" "$fm/CTgaHandler.h" -o "$out/moc/moc_CTgaHandler.cpp"
# Colour profiles through Little CMS, PNG through libpng, when they are installed.
pkg-config --exists lcms2 && { flags+=(-DVEV_HAVE_LCMS); qt+=(lcms2); }
pkg-config --exists libpng && { flags+=(-DVEV_HAVE_PNG); qt+=(libpng); }
# The decode step and the decoder processes (the header probe asks a reader through them); the
# format modules linked in.
core=("$ic/HeaderProbe.cpp" "$ic/ImageFile.cpp" "$ic/ContainerCheck.cpp" "$ic/ContainerCheckDib.cpp"
      "$ic/ContainerCheckTiff.cpp" "$ic/ContainerCheckSimple.cpp" "$ic/PixelDecode.cpp" "$ic/DecoderPool.cpp"
      "$ic/DecodeWorker.cpp" "$ic/DecodedPixels.cpp" "$ic/JpegDecode.cpp" "$ic/PngDecode.cpp" "$ic/BmpDecode.cpp" "$ic/ImageMemory.cpp"
      "$ic/ColourProfile.cpp" "$root/src/platform/NativeName.cpp" "$root/src/platform/Sandbox.cpp"
      "$root/src/platform/Packets.cpp" "$here/StaticModules.cpp")
case "$target" in
  probe)
    sources=("$here/probe_fuzzer.cpp" "${core[@]}" "${photo[@]}")
    corpus="$here/corpus"; limits=(-max_len=65536 -timeout=1) ;;
  load)
    sources=("$here/load_fuzzer.cpp" "${core[@]}" "$ic/ImageSource.cpp" "$ic/ImageLoader.cpp" "$ic/ZoomMath.cpp" "$root/src/platform/RemoteReads.cpp" "$root/src/platform/ShellNamespace.cpp" "$root/src/platform/ShellPidl.cpp"
             "${photo[@]}")
    flags+=(-DVEV_MAX_IMAGE_PIXELS=16000000LL)
    corpus="$here/corpus-load"; limits=(-max_len=65536 -timeout=1 -rss_limit_mb=2048) ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac
clang++ "${flags[@]}" $(pkg-config --cflags "${qt[@]}") "${sources[@]}" $(pkg-config --libs "${qt[@]}") "${extra_libs[@]}" -o "$out/${target}_fuzzer"
mkdir -p "$here/corpus-run/$target"
cd "$out/findings"
LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" QT_LOGGING_RULES='*=false' "$out/${target}_fuzzer" -max_total_time="$seconds" "${limits[@]}" -print_final_stats=1 \
  "$here/corpus-run/$target" "$corpus"
