#!/bin/sh
# Runs mkplace and qdbdump as people do: the demo data from the committed
# descriptions, a dump of it, and the exit codes of bad input.
# Usage: tools-test.sh MKPLACE QDBDUMP SOURCE_DIR SCRATCH_DIR
set -u
mkplace=$1 qdbdump=$2 source=$3 scratch=$4
places=$source/client/fixtures/places
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$scratch" && mkdir -p "$scratch" || fail "no scratch directory"

"$mkplace" --help > "$scratch/help.txt" || fail "mkplace --help"
grep -q "descriptions" "$scratch/help.txt" || fail "mkplace --help lists no descriptions"
"$qdbdump" --help > /dev/null || fail "qdbdump --help"
"$mkplace" > /dev/null 2>&1; [ $? -eq 2 ] || fail "mkplace without a directory must exit 2"
"$mkplace" "$scratch/none" > /dev/null 2>&1; [ $? -eq 2 ] || fail "mkplace without input must exit 2"

"$mkplace" "$scratch/demo" "$places/demo7.place" "$places/demo8.place" "$places/help.place" \
    "$places/tutorial.place" "$places/archive.place" || fail "demo build"
for file in demo7/main.qdb demo7/contacts1.qdb demo7/team1.qdb demo7/team2.qdb \
            demo8/main.qdb demo8/contacts1.qdb demo8/youth.qdb; do
    [ -f "$scratch/demo/tessaly/$file" ] || fail "missing $file"
done
[ -f "$scratch/demo/Names.qdb" ] || fail "missing Names.qdb"
for file in tessaly/help/main.qdb tessaly/tutorial/main.qdb archive/oldplace/main.qdb \
            archive/oldplace/oldteam.qdb; do
    [ -f "$scratch/demo/$file" ] || fail "missing $file"
done
ls "$scratch" | grep -q building && fail "scratch build left behind"

"$qdbdump" "$scratch/demo/tessaly/demo7/main.qdb" > "$scratch/dump7.txt" || fail "qdbdump demo7"
grep -q '^view "h_Forms" (note 1): 9 entries' "$scratch/dump7.txt" || fail "h_Forms in the dump"
grep -q '^folder "Documents"' "$scratch/dump7.txt" || fail "folder in the dump"
grep -q 'h_Authors text 0x0068' "$scratch/dump7.txt" || fail "author flags in the dump"
"$qdbdump" --data-dir "$scratch/demo" 'tessaly\demo8\main.qdb' > "$scratch/dump8.txt" \
    || fail "qdbdump with a data directory"
grep -q 'h_Ancestry text' "$scratch/dump8.txt" || fail "ancestry in the dump"
"$qdbdump" "$scratch/demo/tessaly/none.qdb" > /dev/null 2>&1; [ $? -eq 1 ] \
    || fail "qdbdump of a missing database must exit 1"

# Descriptions are UTF-8, the places native: the dump shows them in UTF-8,
# the database named by its UTF-8 path.
printf 'place "caf\303\251"\nform Page\n  field Subject h_TextInput\npage a\n  form Page\n  field Subject "Caf\303\251 cr\303\250me \342\202\254"\n' \
    > "$scratch/utf8.place"
"$mkplace" "$scratch/utf8" "$scratch/utf8.place" > /dev/null || fail "UTF-8 description build"
[ -f "$scratch/utf8/tessaly/$(printf 'caf\303\251')/main.qdb" ] || fail "the place's directory is not named in UTF-8"
"$qdbdump" --data-dir "$scratch/utf8" "$(printf 'tessaly\\caf\303\251\\main.qdb')" \
    > "$scratch/dump-utf8.txt" || fail "qdbdump of a UTF-8 path"
grep -q "$(printf 'c_Subject text 0x0008 "Caf\303\251 cr\303\250me \342\202\254"')" "$scratch/dump-utf8.txt" \
    || fail "UTF-8 text in the dump: $(grep c_Subject "$scratch/dump-utf8.txt")"
for dump in "$scratch/dump7.txt" "$scratch/dump8.txt" "$scratch/dump-utf8.txt"; do
    iconv -f UTF-8 -t UTF-8 "$dump" > /dev/null || fail "$dump is not UTF-8"
done
# Plain text that Windows-1252 cannot hold: exit 1, line and key named.
printf 'place p\n  title "\316\261 \316\262"\n' > "$scratch/greek.place"
"$mkplace" "$scratch/out" "$scratch/greek.place" 2> "$scratch/err.txt"; code=$?
[ $code -eq 1 ] || fail "Greek title exit code $code"
grep -q "$(printf 'greek.place:2: "title" holds characters that Windows-1252 cannot hold: \316\261 \316\262')" \
    "$scratch/err.txt" || fail "message: $(cat "$scratch/err.txt")"
[ -e "$scratch/out" ] && fail "a refused description left a directory"

# A bad description: exit 1, file and line on standard error, nothing built.
printf 'place bad\nform Page\npage a\n  form Page\n  colour red\n' > "$scratch/bad.place"
"$mkplace" "$scratch/out" "$scratch/bad.place" 2> "$scratch/err.txt"; code=$?
[ $code -eq 1 ] || fail "bad description exit code $code"
grep -q "bad.place:5: unknown key \"colour\"" "$scratch/err.txt" || fail "message: $(cat "$scratch/err.txt")"
[ -e "$scratch/out" ] && fail "a refused description left a directory"

# A build that fails after it began: exit 3, nothing left.
printf 'place bad\nform R\n  field N h_Number\npage a\n  form R\n  field N x\n' > "$scratch/late.place"
"$mkplace" "$scratch/out" "$scratch/late.place" 2> "$scratch/err.txt"; code=$?
[ $code -eq 3 ] || fail "failed build exit code $code"
grep -q "late.place:4:" "$scratch/err.txt" || fail "message: $(cat "$scratch/err.txt")"
[ -e "$scratch/out" ] && fail "a failed build left a directory"
ls "$scratch" | grep -q building && fail "a failed build left its scratch directory"

# Into an existing directory: refused.
"$mkplace" "$scratch/demo" "$places/demo7.place" 2> /dev/null; [ $? -eq 3 ] \
    || fail "building into an existing directory must fail"
rm -rf "$scratch"
echo "tools: all checks passed"
