#!/usr/bin/env bash
# Fails when a source file includes a header of a library above its own. Each folder of src/ is one
# library; the table says which other folders it may include from (dependencies point down only):
#   platform → config;  platform → datacore → mysql → dataaccess → data → routines → app;
#   platform → mail → routines.  tools/ may use every library except the window (app).
# Inside src/mysql the sub-folders are layers too (below).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

declare -A allowed=(
  [platform]=""
  [config]="platform"
  [datacore]="platform"
  [mail]="platform"
  [mysql]="datacore platform"
  [dataaccess]="mysql datacore platform"
  [data]="dataaccess mysql datacore config platform"
  [routines]="data dataaccess mysql datacore mail config platform"
  [app]="routines data dataaccess mysql datacore mail config platform"
  [tools]="routines data dataaccess mysql datacore mail config platform"
)

check_folder() {  # folder-on-disk, library name
  local dir=$1 lib=$2 file line header target bad=0
  [[ -d "$dir" ]] || return 0
  while IFS= read -r file; do
    while IFS= read -r line; do
      header=${line#*\"}
      header=${header%%\"*}
      target=${header%%/*}
      [[ "$target" == "$lib" ]] && continue
      [[ -n "${allowed[$target]+set}" ]] || continue   # not a library header (local or test header)
      if [[ " ${allowed[$lib]} " != *" $target "* ]]; then
        printf 'layering: %s includes "%s" (%s may not use %s)\n' \
          "${file#"$root"/}" "$header" "$lib" "$target"
        bad=1
      fi
    done < <(grep -hE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$file" || true)
  done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \))
  return "$bad"
}

# Inside src/mysql, the layers are sub-folders, each using only those before it:
#   wire → transport → protocol → facade → session
mysql_layers=(wire transport protocol facade session)

check_mysql_layers() {
  local i j layer file line header target bad=0
  for i in "${!mysql_layers[@]}"; do
    layer=${mysql_layers[$i]}
    [[ -d "$root/src/mysql/$layer" ]] || continue
    while IFS= read -r file; do
      while IFS= read -r line; do
        header=${line#*\"mysql/}
        target=${header%%/*}
        [[ "$target" == "$header" ]] && continue   # a header at the top of src/mysql
        for j in "${!mysql_layers[@]}"; do
          [[ "${mysql_layers[$j]}" == "$target" ]] || continue
          if ((j > i)); then
            printf 'layering: %s includes "mysql/%s" (mysql/%s may not use mysql/%s)\n' \
              "${file#"$root"/}" "$header" "$layer" "$target"
            bad=1
          fi
        done
      done < <(grep -hE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"mysql/' "$file" || true)
    done < <(find "$root/src/mysql/$layer" -type f \( -name '*.h' -o -name '*.cpp' \))
  done
  return "$bad"
}

status=0
check_mysql_layers || status=1
for dir in "$root"/src/*/; do
  lib=$(basename "$dir")
  if [[ -z "${allowed[$lib]+set}" ]]; then
    printf 'layering: src/%s is not in the table of %s\n' "$lib" "${BASH_SOURCE[0]##*/}"
    status=1
    continue
  fi
  check_folder "$dir" "$lib" || status=1
done
check_folder "$root/tools" tools || status=1
((status == 0)) && echo "layering: every include points down"
exit "$status"
