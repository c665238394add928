# DOS text of about SIZE bytes with bytes to escape and CR LF line ends,
# for the hexesc fault scripts (sourced).
# make_text SIZE [SEED]
make_text() {
  awk -v bytes="$1" -v seed="${2:-1}" 'BEGIN {
    srand(seed); total = 0
    while (total < bytes) {
      line = sprintf("line %d caf\351 = %d na\357ve\t", total, int(rand() * 1000))
      while (rand() < 0.7) line = line " words and more words"
      printf "%s\r\n", line; total += length(line) + 2
    }
  }'
}
