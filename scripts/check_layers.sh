#!/usr/bin/env bash
# The layers of scrivel, bottom up: text, platform, console, files, convert,
# run. A layer may include only its own headers and those of layers below
# it. Prints the table of #include lines between layer folders (production
# code: tests and test support left out) and fails when any source, tests
# included, includes a header of a layer above its own.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root/scrivel"

layers=(text platform console files convert run)
rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

declare -A count
bad=0
for from in "${layers[@]}"; do
  [ -d "$from" ] || continue
  for file in "$from"/*.h "$from"/*.cpp; do
    [ -e "$file" ] || continue
    production=1
    case "$file" in *_test.cpp | *_testing.h | *_test_support.h) production=0 ;; esac
    while IFS= read -r to; do
      [ "$to" = "$from" ] && continue
      if [ "$(rank "$to")" -lt 0 ] || [ "$(rank "$to")" -gt "$(rank "$from")" ]; then
        echo "upward include: $file includes a header of $to" >&2
        bad=1
      fi
      [ "$production" = 1 ] && count[$from,$to]=$((${count[$from,$to]:-0} + 1))
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"scrivel/\([a-z_]*\)/.*|\1|p' "$file")
  done
done

printf '| from \\ to |'
for to in "${layers[@]}"; do printf ' %s |' "$to"; done
printf '\n|---|'
for _ in "${layers[@]}"; do printf -- '---|'; done
printf '\n'
for from in "${layers[@]}"; do
  printf '| %s |' "$from"
  for to in "${layers[@]}"; do
    if [ "$from" = "$to" ]; then printf ' – |'; else printf ' %s |' "${count[$from,$to]:-}"; fi
  done
  printf '\n'
done
exit "$bad"
