#!/bin/sh
# Signs the tov helper script for a release build of tov_privileged_cmd.
#
# Writes the two files that the build settings TOV_HELPER_SIGN_HEX_FILE and
# TOV_PUBLIC_KEY_FILE name: the script's RSASSA-PKCS1-v1_5 SHA-256 signature
# as lowercase hexadecimal, and the matching public key as PEM. Needs only
# the openssl command and POSIX tools.
set -eu

prog=${0##*/}

usage() {
	cat >&2 <<USAGE
usage: $prog [-g] PRIVATE_KEY SCRIPT SIGN_HEX_FILE PUBLIC_KEY_FILE

  PRIVATE_KEY      RSA private key, PEM (the release signing key)
  SCRIPT           the helper script exactly as it will be staged
  SIGN_HEX_FILE    written: the signature in hexadecimal (TOV_HELPER_SIGN_HEX_FILE)
  PUBLIC_KEY_FILE  written: the public key in PEM (TOV_PUBLIC_KEY_FILE)

  -g  first generate a new 4096-bit RSA key into PRIVATE_KEY, which must
      not exist yet (for test builds; keep release keys offline)
USAGE
	exit 2
}

die() {
	printf '%s: %s\n' "$prog" "$1" >&2
	exit 1
}

generate=false
while getopts g opt; do
	case $opt in
	g) generate=true ;;
	*) usage ;;
	esac
done
shift $((OPTIND - 1))
[ $# -eq 4 ] || usage
key=$1 script=$2 hexfile=$3 pubfile=$4

command -v openssl >/dev/null 2>&1 || die "openssl command not found"
[ -f "$script" ] || die "$script: no such file"

if $generate; then
	[ ! -e "$key" ] || die "$key exists; not overwriting a key"
	(umask 077 && openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:4096 \
		-out "$key") || die "cannot generate a key into $key"
fi
[ -f "$key" ] || die "$key: no such file"
openssl rsa -in "$key" -noout 2>/dev/null || die "$key is not an RSA private key in PEM"

tmp=$(mktemp -d) || die "cannot create a temporary directory"
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM

openssl dgst -sha256 -sign "$key" -out "$tmp/sig.bin" "$script" ||
	die "cannot sign $script"
openssl pkey -in "$key" -pubout -out "$tmp/pub.pem" ||
	die "cannot write the public key of $key"
# Check the pair before handing it to the build: a mismatch found here is
# cheaper than a release that refuses its own helper script.
openssl dgst -sha256 -verify "$tmp/pub.pem" -signature "$tmp/sig.bin" "$script" >/dev/null ||
	die "the new signature does not verify"

od -An -v -tx1 "$tmp/sig.bin" | tr -d ' \n' >"$tmp/sig.hex"
printf '\n' >>"$tmp/sig.hex"
cp "$tmp/sig.hex" "$hexfile" || die "cannot write $hexfile"
cp "$tmp/pub.pem" "$pubfile" || die "cannot write $pubfile"
printf '%s: signed %s\n  signature: %s\n  public key: %s\n' \
	"$prog" "$script" "$hexfile" "$pubfile"
