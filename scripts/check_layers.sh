#!/usr/bin/env bash
# The layers of scrivel, bottom up: text, platform, console, files, convert,
# run. A layer may include only its own headers and those of layers below
# it. Prints the table of #include lines between layer folders (production
# code: tests and test support left out) and fails when any source, tests
# included, includes a header of a layer above its own.
#
# Inside every folder of scrivel and in hexesc, the modules (a .cpp with
# its .h) of the production code include each other without a cycle; a
# cycle is printed and fails the check. The platform folder is built in
# parts, bottom up (platform_parts below): a module includes only modules
# of its own part and of the parts below it, and every module is in a part.
# The part "file work" is one module seen from outside: its header
# file_work.h is the one any other file includes; the headers of its inner
# parts (file_work_inner) are included only by the part's own files and
# their tests.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
root=$(cd "$root" && pwd)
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

# The parts of scrivel/platform, bottom up, and their modules.
platform_parts=(
  "host: dos_codes host_files shared_folders terminal standard_streams key_decoder
         user_folders unix_streams host_checks program_end program_end_testing write_failures worker_threads
         output_files"
  "screen: screen_cell screen_model ansi_drawing redirected_text console console_testing"
  "dos view: dos_wildcard dos_listing dos_fs host_paths dos_view_testing"
  "file work: file_work input_read_ahead inputs_ahead held_outputs output_commits write_behind descriptor_budget"
  "files: dos_file"
)
# The inner parts of the file work: reached only through file_work.h.
file_work_inner=(input_read_ahead output_commits write_behind descriptor_budget)

# Folders whose cycles are printed without failing the check, while their
# modules are still being taken apart. Empty the list once they are gone.
cycles_reported_only=()

# The includes between one folder's production modules, as "from to" lines.
module_edges() {
  local dir=$1 file module to
  for file in "$dir"/*.h "$dir"/*.cpp; do
    [ -e "$file" ] || continue
    case "$file" in *_test.cpp | *_testing.h | *_test_support.h) continue ;; esac
    module=$(basename "$file")
    module=${module%.*}
    while IFS= read -r to; do
      if [ "$to" != "$module" ]; then printf '%s %s\n' "$module" "$to"; fi
    done < <(sed -n "s|^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$dir/\([a-z0-9_]*\)\.h\".*|\1|p" "$file")
  done | sort -u
}

# Prints each cycle tsort finds as "cycle in DIR: a -> b -> ... -> a";
# false when there is one.
check_cycles() {
  local dir=$1 loops
  loops=$(module_edges "$dir" | tsort 2>&1 >/dev/null || true)
  [ -z "$loops" ] && return 0
  printf '%s\n' "$loops" | awk -v dir="$dir" '
    function report() { if (cycle != "") print "cycle in " dir ": " cycle " -> " first; cycle = "" }
    / input contains a loop:$/ { report(); next }
    /^tsort: / { sub(/^tsort: /, ""); if (cycle == "") { cycle = $0; first = $0 } else cycle = cycle " -> " $0 }
    END { report() }' >&2
  return 1
}

declare -A part_of part_rank
for i in "${!platform_parts[@]}"; do
  part=${platform_parts[$i]%%:*}
  part_rank[$part]=$i
  for module in ${platform_parts[$i]#*:}; do part_of[$module]=$part; done
done

# Every platform module is in a part and includes none of a part above.
check_platform_parts() {
  local from to file module failed=0
  for file in scrivel/platform/*.h scrivel/platform/*.cpp; do
    case "$file" in *_test.cpp) continue ;; esac
    module=$(basename "$file")
    module=${module%.*}
    if [ -z "${part_of[$module]:-}" ]; then
      echo "scrivel/platform/$module is in none of the parts in scripts/check_layers.sh" >&2
      failed=1
    fi
  done
  while read -r from to; do
    if [ -z "${part_of[$from]:-}" ] || [ -z "${part_of[$to]:-}" ]; then continue; fi
    if [ "${part_rank[${part_of[$to]}]}" -gt "${part_rank[${part_of[$from]}]}" ]; then
      echo "include up: scrivel/platform/$from (${part_of[$from]}) includes $to (${part_of[$to]})" >&2
      failed=1
    fi
  done < <(module_edges scrivel/platform)
  return "$failed"
}

# No file outside the file work includes the header of one of its inner
# parts; the part's own tests may.
check_file_work_seam() {
  local inner file module failed=0
  for inner in "${file_work_inner[@]}"; do
    while IFS= read -r file; do
      module=$(basename "$file")
      module=${module%.*}
      module=${module%_test}
      if [ "$(dirname "$file")" != scrivel/platform ] || [ "${part_of[$module]:-}" != "file work" ]; then
        echo "past the seam: $file includes scrivel/platform/$inner.h (include file_work.h)" >&2
        failed=1
      fi
    done < <(grep -rlE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"scrivel/platform/$inner\.h\"" \
      scrivel hexesc tests bench fuzz 2>/dev/null || true)
  done
  return "$failed"
}

reported_only() {
  local folder
  for folder in "${cycles_reported_only[@]}"; do
    if [ "scrivel/$folder" = "$1" ]; then return 0; fi
  done
  return 1
}

cd "$root"
check_platform_parts || bad=1
check_file_work_seam || bad=1
for dir in scrivel/*/ hexesc/; do
  dir=${dir%/}
  [ -d "$dir" ] || continue
  if ! check_cycles "$dir"; then
    if reported_only "$dir"; then
      echo "(cycles in $dir are reported only, while they are being taken apart)" >&2
    else
      bad=1
    fi
  fi
done
exit "$bad"
