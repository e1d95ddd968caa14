#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from the repository's .clang-format. The files are found afresh
# on each run (tracked and new ones alike), so a file added later is checked without a change here.
set -euo pipefail
cd "$(dirname "$0")/.."
patterns=('*.cpp' '*.h' '*.hpp' '*.cc' '*.cu' '*.cuh')
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- "${patterns[@]}")
else
    mapfile -d '' files < <(find . \( -path './build*' -o -path './.git' \) -prune -o -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' -o -name '*.cu' -o -name '*.cuh' \) -print0)
fi
existing=()
for f in "${files[@]}"; do [[ -f $f ]] && existing+=("$f"); done
printf '%s\0' "${existing[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format --dry-run -Werror
echo "Format check: ${#existing[@]} files follow .clang-format"
