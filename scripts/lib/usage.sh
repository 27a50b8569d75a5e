# Sourced by the scripts above: a script's --help is its opening comment, every line after the
# "#!" line up to the first line that is not a comment, without the leading "# ". A longer
# header is printed whole, with nothing to renumber.
print_usage() {
    sed -n '1d; /^#/!q; s/^# \{0,1\}//p' "$1"
}
