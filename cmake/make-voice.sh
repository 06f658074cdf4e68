#!/usr/bin/env bash
# Records the words of a voice at build time.
#
#   make-voice.sh words ESPEAK_VOICE TABLE OUT_DIR [PACK.zip]
#       every word of TABLE (KEY<TAB>text; the numbers 0 to 99 from their digits unless listed)
#       spoken by espeak-ng and encoded by lame as OUT_DIR/KEY.mp3; with PACK.zip, the words are
#       packed into that voice pack instead (entries KEY.mp3 at the top, as downloaded packs are).
#   make-voice.sh sounds OUT_DIR
#       the beep (0.18 s at 880 Hz) and the pause that closes a sentence (0.4 s of silence).
#
# The result replaces the old one only when it is whole.
set -euo pipefail
export LC_ALL=C.UTF-8

RATE=22050
encode() { lame --quiet -m m -b 32 -q 7 - "$1"; }

# A 16-bit mono WAV of RATE Hz on stdout: a tone of FREQ Hz (0: silence) for SECONDS.
wav() {
  LC_ALL=C awk -v rate="$RATE" -v secs="$1" -v freq="$2" 'function le(v, n,  i) { for (i = 0; i < n; i++) { printf "%c", v % 256; v = int(v / 256) } }
    BEGIN {
      n = int(rate * secs); fade = int(rate * 0.01)
      printf "RIFF"; le(36 + 2 * n, 4); printf "WAVEfmt "; le(16, 4); le(1, 2); le(1, 2)
      le(rate, 4); le(2 * rate, 4); le(2, 2); le(16, 2); printf "data"; le(2 * n, 4)
      for (i = 0; i < n; i++) {
        g = 1; if (i < fade) g = i / fade; if (n - i < fade) g = (n - i) / fade
        v = freq > 0 ? int(12000 * g * sin(2 * 3.14159265358979 * freq * i / rate)) : 0
        if (v < 0) v += 65536
        le(v, 2)
      }
    }'
}

case "${1:-}" in
  sounds)
    out=$2
    mkdir -p "$(dirname "$out")"
    tmp=$(mktemp -d "$out.XXXXXX")
    trap 'rm -rf "$tmp"' EXIT
    wav 0.18 880 | encode "$tmp/beep.mp3"
    wav 0.4 0 | encode "$tmp/pause.mp3"
    mkdir -p "$out"
    mv -f "$tmp/beep.mp3" "$tmp/pause.mp3" "$out/"
    ;;
  words)
    voice=$2 table=$3 out=$4 pack=${5:-}
    target=${pack:-$out}
    mkdir -p "$(dirname "$target")"
    tmp=$(mktemp -d "$target.XXXXXX")
    trap 'rm -rf "$tmp"' EXIT
    mkdir "$tmp/words"
    # Later lines win, so a table can replace a number's digits with words of its own.
    { for i in $(seq 0 99); do printf '%s\t%s\n' "$i" "$i"; done; grep -v -e '^#' -e '^[[:space:]]*$' "$table"; } |
      awk -F '\t' '{ text[$1] = $2; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
                   END { for (i = 1; i <= n; i++) print order[i] "\t" text[order[i]] }' > "$tmp/list"
    while IFS=$'\t' read -r key text; do
      if [[ ! "$key" =~ ^[A-Za-z0-9_]+$ || -z "$text" ]]; then
        echo "make-voice: bad line for \"$key\" in $table" >&2
        exit 1
      fi
      espeak-ng -v "$voice" -s 160 --stdout "$text" | encode "$tmp/words/$key.mp3"
    done < "$tmp/list"
    if [[ -n "$pack" ]]; then
      (cd "$tmp/words" && "${CMAKE:-cmake}" -E tar cf "$tmp/pack.zip" --format=zip -- *.mp3)
      mv -f "$tmp/pack.zip" "$pack"
    else
      rm -rf "$out"
      mkdir -p "$(dirname "$out")"
      mv "$tmp/words" "$out"
    fi
    ;;
  *)
    echo "usage: make-voice.sh words ESPEAK_VOICE TABLE OUT_DIR [PACK.zip] | sounds OUT_DIR" >&2
    exit 2
    ;;
esac
