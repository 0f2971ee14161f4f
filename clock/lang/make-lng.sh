#!/bin/sh
# Turns a UTF-8 text (LF lines) into a language file: UTF-16LE with its
# byte-order mark and CR LF line ends.
set -e
{ printf '\377\376'; sed 's/$/\r/' "$1" | iconv -f UTF-8 -t UTF-16LE; } >"$2.tmp"
mv "$2.tmp" "$2"
