#!/usr/bin/perl
# Dumps the decoding table of one Perl Encode single-byte encoding as "0xBYTE<TAB>0xUNIT" lines,
# for gen_tables.py. Run once by hand (perl dump_mac.pl MacSymbol > perl_MacSymbol.txt); the output is committed.
use strict;
use warnings;
use Encode qw(decode);
my $name = shift or die "usage: $0 ENCODING\n";
printf "# Perl %vd Encode %s encoding %s: bytes that decode to exactly one character\n", $^V, $Encode::VERSION, $name;
for my $b (0 .. 255) {
    my $s = eval { decode($name, chr($b), Encode::FB_CROAK) };
    next unless defined $s && length($s) == 1;
    printf "0x%02X\t0x%04X\n", $b, ord($s);
}
