// One HTTP session in the memory-mapped store. Creating and loading leave the session locked for
// the request working on it; saving (or destroying) unlocks it.
package com.marquil.server.http.session;

import java.io.ByteArrayOutputStream;

public class MMapSession {
    static {
        System.loadLibrary("sessmap");
    }

    private String _id;
    private long _lastAccessedTime;
    private long _maxInactiveInterval;
    private long _creationTime;
    private boolean _isValid = true;

    private final MMapSessionManager manager;
    private final byte[] idBytes;
    private int location = -1;

    public MMapSession(MMapSessionManager manager, String id) {
        this.manager = manager;
        this._id = id;
        this.idBytes = nativeText(id);
    }

    /**
     * The id as the natives read a String: UTF-8, a surrogate without its partner as U+FFFD and
     * U+0000 as the bytes C0 80, so that the byte and the String forms of an id name one session.
     */
    static byte[] nativeText(String text) {
        ByteArrayOutputStream out = new ByteArrayOutputStream(text.length());
        for (int i = 0; i < text.length();) {
            int c = text.codePointAt(i);
            i += Character.charCount(c);
            if (c <= 0xFFFF && Character.isSurrogate((char) c)) c = 0xFFFD;
            if (c == 0) {
                out.write(0xC0);
                out.write(0x80);
            } else if (c < 0x80) {
                out.write(c);
            } else if (c < 0x800) {
                out.write(0xC0 | (c >> 6));
                out.write(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out.write(0xE0 | (c >> 12));
                out.write(0x80 | ((c >> 6) & 0x3F));
                out.write(0x80 | (c & 0x3F));
            } else {
                out.write(0xF0 | (c >> 18));
                out.write(0x80 | ((c >> 12) & 0x3F));
                out.write(0x80 | ((c >> 6) & 0x3F));
                out.write(0x80 | (c & 0x3F));
            }
        }
        return out.toByteArray();
    }

    /** A new session in the store, locked; false when the store refused it. */
    public boolean create(int maxInactiveSeconds) {
        long at = _createSession(manager.handle(), idBytes, maxInactiveSeconds);
        if (at == -1) {
            return false;
        }
        location = (int) at;
        _maxInactiveInterval = maxInactiveSeconds;
        return true;
    }

    /** Finds the session's slot; false when the store does not know the id. */
    public boolean find() {
        long at = _getSession(manager.handle(), idBytes);
        if (at == -1) {
            return false;
        }
        location = (int) at;
        return true;
    }

    /** The session's data (null when it holds none or cannot be read), locked until saved. */
    public byte[] load() {
        return _loadSessionData(manager.handle(), idBytes, location);
    }

    /** Stores the data and unlocks the session. */
    public boolean save(byte[] data) {
        return _saveSessionData(manager.handle(), idBytes, data, location, 0,
                (int) _maxInactiveInterval);
    }

    /** Removes the session from the store unless another request holds it. */
    public boolean destroy() {
        return manager.destroySession(_id, location);
    }

    public String getId() {
        return _id;
    }

    public int getLocation() {
        return location;
    }

    public long getLastAccessedTime() {
        return _lastAccessedTime;
    }

    public long getMaxInactiveInterval() {
        return _maxInactiveInterval;
    }

    public void setMaxInactiveInterval(long seconds) {
        _maxInactiveInterval = seconds;
    }

    public long getCreationTime() {
        return _creationTime;
    }

    public boolean isValid() {
        return _isValid;
    }

    private native long _createSession(long manager, byte[] id, int value);

    private native long _getSession(long manager, byte[] id);

    private native byte[] _loadSessionData(long manager, byte[] id, int location);

    private native boolean _saveSessionData(long manager, byte[] id, byte[] data, int location,
            int reserved, int value);
}
