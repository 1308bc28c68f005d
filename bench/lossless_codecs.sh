#!/usr/bin/env bash
# The lossless recording's codec, chosen by measuring: the whole show recorded as .mkv once for
# each candidate codec and preset, each run exactly as lumo records (its frames through the pipe
# as palette indices, already repeated into the lossless frame, with each frame's palette), with
# only the codec's options swapped: lumo finds
# ffmpeg on the PATH, and the PATH here starts with a wrapper that replaces them. Prints, for each
# candidate, the time of the whole run, its speed against real time, the file's size, and whether
# the decoded frames are those of the recording as lumo makes it (their framemd5 sums equal).
# Usage: bench/lossless_codecs.sh [LUMO_BINARY [DATA_DIR]]   (default build/bin/lumo, build/data)
# Environment: LUMO_CODECS (candidate names, default all below), LUMO_CODEC_ARGS (more lumo
# options, such as "--from 40 --to 55" for a shorter run; the speed is then still reckoned
# against the whole show's 166 s).
set -u
cd "$(dirname "$0")/.." || exit 1
lumo=$(realpath "${1:-build/bin/lumo}") data=${2:-build/data}
work=$(mktemp -d /tmp/lumo-codecs-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/bin" && export XDG_CONFIG_HOME=$work/config
ffmpeg=$(command -v ffmpeg) || { echo "ffmpeg is not installed" >&2; exit 1; }

# name: the options that replace lumo's video codec options in each part's ffmpeg (a lossless
# frame of 640×480 is made in parts of 175 frames, each beginning with a key frame, so that a
# candidate's own -keyint_min is overridden by lumo's). lumo
# hands ffmpeg palette indices (pal8) and each frame's palette; a codec that takes only RGB or
# YUV gets them converted by ffmpeg (exactly: each index looked up in its palette).
declare -A CODEC=(
    [zmbv]="-c:v zmbv"
    [zmbv-g350]="-c:v zmbv -keyint_min 350"
    [zmbv-g700]="-c:v zmbv -keyint_min 700"
    [zmbv-g350-l6]="-c:v zmbv -keyint_min 350 -compression_level 6"
    [zmbv-g350-l4]="-c:v zmbv -keyint_min 350 -compression_level 4"
    [zmbv-g350-l1]="-c:v zmbv -keyint_min 350 -compression_level 1"
    [zmbv-g350-me1]="-c:v zmbv -keyint_min 350 -me_range 1"
    [zmbv-g350-me2]="-c:v zmbv -keyint_min 350 -me_range 2"
    [zmbv-g350-me4]="-c:v zmbv -keyint_min 350 -me_range 4"
    [zmbv-g350-me1-l6]="-c:v zmbv -keyint_min 350 -me_range 1 -compression_level 6"
    [zmbv-g350-me1-l4]="-c:v zmbv -keyint_min 350 -me_range 1 -compression_level 4"
    [zmbv-g350-me1-l1]="-c:v zmbv -keyint_min 350 -me_range 1 -compression_level 1"
    [zmbv-g700-me1-l1]="-c:v zmbv -keyint_min 700 -me_range 1 -compression_level 1"
    [zmbv-g350-me2-l6]="-c:v zmbv -keyint_min 350 -me_range 2 -compression_level 6"
    [zmbv-g350-me2-l4]="-c:v zmbv -keyint_min 350 -me_range 2 -compression_level 4"
    [zmbv-g350-me2-l1]="-c:v zmbv -keyint_min 350 -me_range 2 -compression_level 1"
    [zmbv-g350-me4-l6]="-c:v zmbv -keyint_min 350 -me_range 4 -compression_level 6"
    [zmbv-g350-me4-l4]="-c:v zmbv -keyint_min 350 -me_range 4 -compression_level 4"
    [zmbv-me2-l4]="-c:v zmbv -me_range 2 -compression_level 4"
    [zmbv-me2-l6]="-c:v zmbv -me_range 2 -compression_level 6"
    [zmbv-me2-l1]="-c:v zmbv -me_range 2 -compression_level 1"
    [zmbv-me1-l4]="-c:v zmbv -me_range 1 -compression_level 4"
    [zmbv-me4-l4]="-c:v zmbv -me_range 4 -compression_level 4"
    [png-pal8]="-c:v png -pred none -threads 8"
    [png-pal8-l1]="-c:v png -pred none -compression_level 1 -threads 8"
    [png-pal8-l9]="-c:v png -pred none -compression_level 9 -threads 8"
    [png-pal8-up-l9]="-c:v png -pred up -compression_level 9 -threads 8"
    [png-pal8-mixed-l9]="-c:v png -pred mixed -compression_level 9 -threads 8"
    [x264rgb-ultrafast]="-c:v libx264rgb -preset ultrafast -qp 0"
    [x264rgb-superfast]="-c:v libx264rgb -preset superfast -qp 0"
    [x264rgb-veryfast]="-c:v libx264rgb -preset veryfast -qp 0"
    [x264rgb-faster]="-c:v libx264rgb -preset faster -qp 0"
    [x264rgb-medium]="-c:v libx264rgb -preset medium -qp 0"
    [x264rgb-faster-animation]="-c:v libx264rgb -preset faster -tune animation -qp 0"
    [ffv1]="-c:v ffv1 -level 3 -slices 16 -threads 8 -g 70"
    [ffv1-context]="-c:v ffv1 -level 3 -slices 16 -threads 8 -g 70 -context 1"
    [utvideo]="-c:v utvideo -pred median"
    [magicyuv]="-c:v magicyuv"
    [ffvhuff]="-c:v ffvhuff"
    [zlib]="-c:v zlib"
    [zlib-4]="-c:v zlib -compression_level 4"
    [zlib-1]="-c:v zlib -compression_level 1"
    [vp9-lossless]="-c:v libvpx-vp9 -lossless 1 -deadline realtime -cpu-used 8 -row-mt 1 -tile-columns 2 -threads 8"
)
order="zmbv-me2-l4 zmbv-me2-l6 zmbv-me2-l1 zmbv-me1-l4 zmbv-me4-l4 zmbv zmbv-g350 zmbv-g700 zmbv-g350-l6 zmbv-g350-l4 zmbv-g350-l1 zmbv-g350-me1 zmbv-g350-me2 zmbv-g350-me4 zmbv-g350-me1-l6 zmbv-g350-me1-l4 zmbv-g350-me1-l1 zmbv-g700-me1-l1 zmbv-g350-me2-l6 zmbv-g350-me2-l4 zmbv-g350-me2-l1 zmbv-g350-me4-l6 zmbv-g350-me4-l4 png-pal8 png-pal8-l1 png-pal8-l9 png-pal8-up-l9 png-pal8-mixed-l9 x264rgb-ultrafast x264rgb-superfast x264rgb-veryfast x264rgb-faster x264rgb-medium x264rgb-faster-animation ffv1 ffv1-context utvideo magicyuv ffvhuff zlib zlib-4 zlib-1 vp9-lossless"

cat >"$work/bin/ffmpeg" <<WRAP
#!/usr/bin/env bash
# lumo's ffmpeg command for each part with the video codec's options replaced by \$LUMO_CODEC
# (up to the options lumo adds after them); the one that joins the parts copies them as they are.
args=()
skip=0
while [ \$# -gt 0 ]; do
    if [ "\$1" = -c:v ] && [ "\$2" != copy ]; then skip=1; args+=(\$LUMO_CODEC); fi
    if [ "\$1" = -c:a ] || [ "\$1" = -keyint_min ] || [ "\$1" = -f ]; then skip=0; fi
    [ \$skip = 1 ] || args+=("\$1")
    shift
done
exec "$ffmpeg" "\${args[@]}"
WRAP
chmod +x "$work/bin/ffmpeg"

now() { date +%s.%N; }
show_seconds=166
for name in ${LUMO_CODECS:-$order}; do
    file=$work/$name.mkv
    t=$(now)
    if ! PATH=$work/bin:$PATH LUMO_CODEC=${CODEC[$name]} "$lumo" --data "$data" --headless --record "$file" \
        ${LUMO_CODEC_ARGS:-} >/dev/null 2>"$work/err" </dev/null; then
        echo "$name: failed: $(head -c 300 "$work/err")"
        continue
    fi
    elapsed=$(awk -v a="$t" -v b="$(now)" 'BEGIN {printf "%.1f", b - a}')
    size=$(du -k "$file" | cut -f1)
    sums=$("$ffmpeg" -v error -i "$file" -map 0:v -f framemd5 -pix_fmt rgb24 - | grep -v '^#' | cut -d, -f6 | md5sum | cut -c1-12)
    echo "$name: $elapsed s, $(awk -v e="$elapsed" -v s="$show_seconds" 'BEGIN {printf "%.1f", s / e}') x real time; $((size / 1024)) MiB; frames' sum $sums"
    rm -f "$file"
done
