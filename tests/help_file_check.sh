#!/usr/bin/env bash
# Checks the built help file with a CHM reader that is not the compiler (Debian's libchm-bin):
# it is a valid compiled help file, it holds every topic of help/topics byte for byte, its
# contents tree and index lead to every topic, and no topic links to a topic that is not there.
#   help_file_check.sh BUILT_CHM HELP_SOURCE_DIR
set -euo pipefail
chm=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "help_file_check: $*" >&2; exit 1; }

[ -s "$chm" ] || fail "$chm is missing"
[ "$(head -c 4 "$chm")" = "ITSF" ] || fail "$chm is not a compiled HTML help file"
enum_chmLib "$chm" >"$work/list.txt" || fail "enum_chmLib cannot read $chm"
for special in /#SYSTEM /#TOPICS /#URLTBL /#STRINGS /toc.hhc /index.hhk; do
  grep -q "[[:space:]]$special\$" "$work/list.txt" || fail "$special is missing from the help file"
done
extract_chmLib "$chm" "$work/out" >/dev/null || fail "extract_chmLib cannot unpack $chm"

topics=0
for topic in "$source"/topics/*.htm; do
  name=$(basename "$topic")
  topics=$((topics + 1))
  grep -q "[[:space:]]/topics/$name\$" "$work/list.txt" || fail "topic $name is not in the help file"
  cmp -s "$topic" "$work/out/topics/$name" || fail "topic $name differs from its source"
  grep -q "value=\"topics/$name\"" "$work/out/toc.hhc" || fail "topic $name is not in the contents"
  grep -q "value=\"topics/$name\"" "$work/out/index.hhk" || fail "topic $name is not in the index"
  grep -qi "<title>[^<]" "$topic" || fail "topic $name has no title"
  for link in $(grep -o 'href="[^"#]*\.htm' "$topic" | sed 's/^href="//'); do
    [ -f "$source/topics/$link" ] || fail "topic $name links to $link, which does not exist"
  done
done
[ "$topics" -ge 30 ] || fail "only $topics topics"
# The contents may not point at anything that was not compiled in.
for local in $(grep -o 'value="topics/[^"]*"' "$work/out/toc.hhc" | sed 's/^value="//; s/"$//'); do
  [ -f "$work/out/$local" ] || fail "the contents lead to $local, which is not in the help file"
done
# The title the viewer shows.
grep -aq "Sentrova Help" "$work/out/#SYSTEM" || fail "the help file has no title"
echo "help_file_check: $topics topics in $chm"
