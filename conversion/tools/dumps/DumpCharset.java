// Dumps the decoding table of one OpenJDK charset as "0xCODE<TAB>0xUNIT" lines, for gen_tables.py.
// Run once by hand (java DumpCharset.java GBK > java_GBK.txt); the output is committed.
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.*;

public class DumpCharset {
    public static void main(String[] args) throws Exception {
        Charset cs = Charset.forName(args[0]);
        boolean dbcs = args.length < 2 || !args[1].equals("sbcs");
        System.out.println("# OpenJDK " + System.getProperty("java.version") + " charset " + cs.name()
                + ": byte sequences that decode to exactly one UTF-16 unit");
        for (int b = 0; b < 256; b++) dump(cs, new byte[] {(byte) b});
        if (dbcs)
            for (int l = 0x80; l < 256; l++)
                for (int t = 0x40; t < 256; t++) dump(cs, new byte[] {(byte) l, (byte) t});
    }

    static void dump(Charset cs, byte[] in) {
        CharsetDecoder dec = cs.newDecoder()
                .onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT);
        CharBuffer out;
        try {
            out = dec.decode(ByteBuffer.wrap(in));
        } catch (CharacterCodingException e) {
            return;
        }
        if (out.length() != 1) return;
        int code = in.length == 1 ? (in[0] & 0xFF) : ((in[0] & 0xFF) << 8) | (in[1] & 0xFF);
        System.out.printf(in.length == 1 ? "0x%02X\t0x%04X%n" : "0x%04X\t0x%04X%n", code, (int) out.charAt(0));
    }
}
