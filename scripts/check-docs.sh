#!/usr/bin/env bash
# check-docs.sh: the reference has what a reader needs, checked in its HTML:
# every enumerator of the public headers (as the compiler sees them, macro
# lists expanded) listed with its value on its header's page, the main page
# with README's opening, and options such as --set with both their dashes
# (never turned into an en dash).
#   check-docs.sh SOURCE_DIR HTML_DIR
set -uo pipefail
root=$(realpath "$1")
html=$(realpath "$2")
status=0
fail() { echo "check-docs: $*" >&2; status=1; }
cc=${CC:-cc}

# name = value of every enumerator, as the preprocessor expands the headers.
enumerators() {
  "$cc" -E -P -x c -I "$root/include" "$root/include/$1" | tr '\n' ' ' |
    grep -oE 'enum [A-Za-z_0-9]+ *\{[^}]*\}' | sed -E 's/^enum [A-Za-z_0-9]+ *\{//; s/\}$//' | tr ',' '\n' |
    sed -E 's/^ +//; s/ +$//; s/ *= */ = /' | grep -v '^$'
}

for header in orlo.h orlo_hal.h; do
  page=$html/$(sed 's/_/__/g; s/\./_8/' <<<"$header").html
  [[ -f $page ]] || { fail "no page $page for $header"; continue; }
  count=0
  while read -r name _ value; do
    count=$((count + 1))
    # The enum's summary lists each enumerator as <a ...>name</a> = value (documented) or <b>name</b> = value.
    grep -qE ">$name</(a|b)> = $value\$" "$page" || fail "$header: enumerator $name = $value is not listed on ${page##*/}"
    # Its entry in the enum's details: <td class="fieldname"><a id=...></a>name&#160;</td><td class="fielddoc"><p >text
    grep -qE "></a>$name&#160;</td><td class=\"fielddoc\"><p >[^<]" "$page" ||
      fail "$header: enumerator $name has no entry with a description"
  done < <(if [[ $header == orlo.h ]]; then enumerators orlo.h; else comm -23 <(enumerators "$header" | sort) <(enumerators orlo.h | sort); fi)
  echo "check-docs: $header: $count enumerators listed"
done
[[ $(enumerators orlo.h | wc -l) -gt 60 ]] || fail "orlo.h yields too few enumerators: the preprocessing failed"

# The main page is README's opening.
opening=$(awk 'NR > 1 && NF { print; exit }' "$root/README.md" | cut -c1-40)
main_text=$(sed 's/<[^>]*>//g' "$html/index.html")
grep -qF "$opening" <<<"$main_text" || fail "the main page lacks README's opening ($opening)"
grep -qF 'Using the library' <<<"$main_text" || fail "the main page lacks README's Using the library"

# Doxygen turns a bare -- into an en dash; options must keep theirs.
if grep -lE '(&ndash;|–)(set|format)\b' "$html"/*.html; then fail "an option's -- became an en dash in the pages above"; fi
grep -qF -- '--set' "$html/orlo_8h.html" || fail "orlo_8h.html never shows --set"

exit $status
