#!/usr/bin/env bash
# Fails when a file under src/ includes from a layer below its own. The layers, top first; a
# file may include from its own layer and from the layers before it:
LAYERS=(core data ui access registers reports scheduling billing utilities shell program)
# src/main.cpp sits below them all. Usage: check-layers.sh [project root]
set -uo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
src="$root/src"

declare -A RANK
for i in "${!LAYERS[@]}"; do
  RANK["${LAYERS[$i]}"]=$i
done

status=0
# Every folder of src/ must be a known layer, or nothing would check it.
for dir in "$src"/*/; do
  name="$(basename "$dir")"
  if [[ -z "${RANK[$name]:-}" ]]; then
    echo "check-layers: src/$name/ is not a layer (add it to LAYERS in scripts/check-layers.sh)"
    status=1
  fi
done

while IFS= read -r -d '' file; do
  rel="${file#"$src"/}"
  if [[ "$rel" == */* ]]; then
    own="${RANK[${rel%%/*}]:-0}"
  else
    own=${#LAYERS[@]} # src/main.cpp
  fi
  line=0
  while IFS= read -r text; do
    line=$((line + 1))
    [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^/\"]+)/ ]] || continue
    target="${BASH_REMATCH[1]}"
    used="${RANK[$target]:-}"
    [[ -n "$used" ]] || continue # not one of ours (generated or third-party folder)
    if [[ "$used" -gt "$own" ]]; then
      echo "check-layers: src/$rel:$line includes from $target/, a layer below its own"
      status=1
    fi
  done <"$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if [[ "$status" -eq 0 ]]; then
  echo "check-layers: every include follows the layer order"
fi
exit "$status"
