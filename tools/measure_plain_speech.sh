#!/usr/bin/env bash
# How long plain mode takes to hear: the first three turns of the return
# route (the introduction, the pause screen, then E, E and N) played through
# --plain, and the output spoken by espeak-ng into a wav file; prints the
# seconds of speech, and with two games their figures side by side.
#
# Usage: tools/measure_plain_speech.sh GAME [OTHER_GAME]
#   e.g. tools/measure_plain_speech.sh build/default/nightledger
# Needs espeak-ng and sox (Debian packages of those names).
set -euo pipefail

if (($# < 1)); then
  echo "usage: $0 GAME [OTHER_GAME]" >&2
  exit 2
fi
for tool in espeak-ng soxi; do
  command -v "$tool" >/dev/null || { echo "$0: needs $tool (apt-get install espeak-ng sox)" >&2; exit 1; }
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

for game in "$@"; do
  # The input ends after N: the game ends there, its third turn written.
  printf '%s\n' '' '' e e n | "$game" --plain >"$folder/said.txt" || true
  # The turns alone: what follows the introduction's last line ("mind.").
  sed '1,/^mind\.$/d' "$folder/said.txt" >"$folder/turns.txt"
  espeak-ng -w "$folder/said.wav" -f "$folder/said.txt"
  espeak-ng -w "$folder/turns.wav" -f "$folder/turns.txt"
  printf '%s: %s lines, %.1f s of speech; after the introduction %s lines, %.1f s\n' "$game" \
    "$(wc -l <"$folder/said.txt")" "$(soxi -D "$folder/said.wav")" "$(wc -l <"$folder/turns.txt")" \
    "$(soxi -D "$folder/turns.wav")"
done
