// The response as a stand-in servlet writes it, over the natives of the plug-in's session.
package vq.servletengine;

import com.marquil.server.http.servlet.VqServletSession;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;

public final class Response {
    private final VqServletSession session;

    public Response(VqServletSession session) {
        this.session = session;
    }

    public void setStatus(int status, String message) {
        session.setStatusPrivate(status, message, null);
    }

    public void setStatus(int status, String message, String description) {
        session.setStatusPrivate(status, message, description == null ? null : utf8(description));
    }

    public void setHeader(String name, String value) {
        session.setHeaderPrivate(name, value);
    }

    public void write(String text) {
        byte[] bytes = utf8(text);
        session.writePrivate(bytes, 0, bytes.length);
    }

    // The text's UTF-8 with a surrogate without its partner as U+FFFD, as the server's natives
    // hand over a String (String.getBytes would write '?').
    static byte[] utf8(String text) {
        boolean surrogates = false;
        for (int i = 0; i < text.length() && !surrogates; i++)
            surrogates = Character.isSurrogate(text.charAt(i));
        if (!surrogates) return text.getBytes(StandardCharsets.UTF_8);
        try {
            ByteBuffer bytes = StandardCharsets.UTF_8.newEncoder()
                    .onMalformedInput(CodingErrorAction.REPLACE)
                    .onUnmappableCharacter(CodingErrorAction.REPLACE)
                    .replaceWith(REPLACEMENT)
                    .encode(CharBuffer.wrap(text));
            byte[] out = new byte[bytes.remaining()];
            bytes.get(out);
            return out;
        } catch (CharacterCodingException e) {
            throw new IllegalStateException("UTF-8 with replacement cannot fail", e);
        }
    }

    private static final byte[] REPLACEMENT = {(byte) 0xEF, (byte) 0xBF, (byte) 0xBD};

    public void write(byte[] bytes) {
        session.writePrivate(bytes, 0, bytes.length);
    }
}
