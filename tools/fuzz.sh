#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, `fuzz` preset, address sanitizer) and runs them: the opened-block
# checks, the ZIP reader and the packager's own key-file reader.
#   tools/fuzz.sh --brief   bounded runs, as part of the test command
#   tools/fuzz.sh [SECONDS] longer runs (default 600 seconds per target)
# Findings (crash-*, leak-*, timeout-*) are written to build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--brief" ]; then
  limits=(-runs=200000 -max_total_time=60)
else
  limits=(-max_total_time="${1:-600}")
fi

cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target fuzz_opened_block fuzz_zip_reader zip_fuzz_seeds fuzz_key_file -j2

mkdir -p build/fuzz/findings build/fuzz/corpus/opened_block build/fuzz/corpus/zip_reader build/fuzz/seeds/zip_reader \
  build/fuzz/corpus/key_file build/fuzz/seeds/key_file
build/fuzz/tests/package/fuzz/fuzz_opened_block "${limits[@]}" -max_len=1100 \
  -artifact_prefix=build/fuzz/findings/ -print_final_stats=1 build/fuzz/corpus/opened_block 2>&1 | tail -n 12

# The ZIP reader starts from small archives written by the tests' ZIP writer; new inputs go to corpus/.
build/fuzz/tests/package/zip/fuzz/zip_fuzz_seeds build/fuzz/seeds/zip_reader
build/fuzz/tests/package/zip/fuzz/fuzz_zip_reader "${limits[@]}" -max_len=8192 -timeout=10 -rss_limit_mb=1024 \
  -artifact_prefix=build/fuzz/findings/ -print_final_stats=1 \
  build/fuzz/corpus/zip_reader build/fuzz/seeds/zip_reader 2>&1 | tail -n 12

# The key-file reader starts from a small key of the openssl command's in each form the first byte
# selects (see key_file_fuzz.cpp); the encrypted one with a single PBKDF2 round, so it is decrypted.
seeds=build/fuzz/seeds/key_file
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:512 -out "$seeds/key.pem" 2>/dev/null
seed() { { printf "\\x$1"; cat; } >"$seeds/$2"; }
seed 00 private.pem <"$seeds/key.pem"
openssl pkey -in "$seeds/key.pem" -pubout | seed 01 public.pem
openssl pkey -in "$seeds/key.pem" -outform DER | seed 02 private.der
openssl pkey -in "$seeds/key.pem" -pubout -outform DER | seed 03 public.der
openssl pkcs8 -topk8 -v2 aes-256-cbc -v2prf hmacWithSHA256 -iter 1 -passout pass:passphrase -in "$seeds/key.pem" \
  -outform DER | seed 04 encrypted.der
rm "$seeds/key.pem"
build/fuzz/tests/tools/pack/fuzz/fuzz_key_file "${limits[@]}" -max_len=4096 -timeout=10 \
  -artifact_prefix=build/fuzz/findings/ -print_final_stats=1 build/fuzz/corpus/key_file "$seeds" 2>&1 | tail -n 12
