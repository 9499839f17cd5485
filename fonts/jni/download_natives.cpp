// The download and removal natives of PrinterProperties: fonts of every kind sent to printer
// memory or disk (TrueType fonts converted on the way), and fonts, CIDFonts and CMaps removed.
#include <jni.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/filename.h"
#include "convert/cid_writer.h"
#include "convert/cmap_resource.h"
#include "convert/type42_writer.h"
#include "download_road.h"
#include "java_text.h"
#include "message_format.h"
#include "printer/printer_jobs.h"
#include "printer_native.h"
#include "tessmer/tessmer_natives.h"

namespace tessmer {

namespace {

// The status texts of the class of `this`, by number.
class StatusTexts {
  public:
    StatusTexts(JNIEnv* env, jobject self, std::initializer_list<int> numbers) {
        for (int n : numbers) texts_[n] = statusText(env, self, ("s" + std::to_string(n)).c_str());
    }
    const std::string& operator[](int n) const { return texts_[n]; }

  private:
    std::string texts_[30];
};

int intField(JNIEnv* env, jobject object, const char* name) {
    LocalRef cls(env, env->GetObjectClass(object));
    jfieldID id = env->GetFieldID(static_cast<jclass>(cls.get()), name, "I");
    if (id == nullptr) {
        env->ExceptionClear();
        return 0;
    }
    return env->GetIntField(object, id);
}

std::string textField(JNIEnv* env, jobject object, const char* name) {
    LocalRef cls(env, env->GetObjectClass(object));
    jfieldID id = env->GetFieldID(static_cast<jclass>(cls.get()), name, "Ljava/lang/String;");
    if (id == nullptr) {
        env->ExceptionClear();
        return {};
    }
    return stringField(env, object, id);
}

struct DownloadEntry {
    std::string fontpath;
    std::string cmapfile;
    std::string psname;
    int encodingID;
    int destination;
    int includeCMap;
    int filetype;
    int conversion;
};

DownloadEntry readEntry(JNIEnv* env, jobject object) {
    return {textField(env, object, "fontpathstr"), textField(env, object, "cmapfile"),
            textField(env, object, "psname"),      intField(env, object, "encodingID"),
            intField(env, object, "destination"),  intField(env, object, "includeCMap"),
            intField(env, object, "filetype"),     intField(env, object, "conversion")};
}

// The status text that begins an entry's message, or -1 when the entry is skipped.
int headText(const DownloadEntry& e) {
    switch (e.filetype) {
        case kFontPFA:
        case kFontPFB:
            return 13;
        case kFontCIDFont:
            return 14;
        case kFontCMap:
            return 15;
        case kFontTrueType:
            if (e.conversion == 0 || e.conversion == 1) return 9;
            if (e.conversion == 2) return 12;
            return -1;
        default:
            return -1;
    }
}

// The explanation of a CIDFont conversion error: "s29" for 0, "s22" to "s27" for 1 to 6, else
// "s28".
const std::string& TT2CIDErrCode(int code, const StatusTexts& s) {
    if (code == 0) return s[29];
    if (code >= 1 && code <= 6) return s[21 + code];
    return s[28];
}

class Downloader {
  public:
    Downloader(TCPIPPrinter* printer, const std::string& password, const std::string& cmapPath,
               int numdisks, const StatusTexts& s, const JavaListener& dialog)
        : printer_(printer),
          password_(password),
          cmapPath_(cmapPath),
          numdisks_(numdisks),
          s_(s),
          dialog_(dialog) {}

    void entry(const DownloadEntry& e, int i, int n) {
        int head = headText(e);
        if (head < 0) return;
        std::string format = s_[head] + (n > 1 ? s_[10] : std::string()) + s_[11];
        std::string base = filename(e.fontpath.c_str()).base().c_str();
        std::vector<MessageArg> args{base};
        if (n > 1) {
            args.emplace_back(i + 1);
            args.emplace_back(n);
        }
        dialog_.show(formatMessage(format, args));

        const char* path = e.fontpath.c_str();
        const char* password = password_.c_str();
        switch (e.filetype) {
            case kFontPFA:
            case kFontPFB:
                DownloadFontPrim(printer_, path, password, numdisks_, e.destination);
                break;
            case kFontCIDFont: {
                file font(filename(path), file::readonly);
                DownloadCID(printer_, font, password, e.includeCMap == 1, cmapPath_.c_str(),
                            nullptr, false);
                break;
            }
            case kFontCMap: {
                file cmap(filename(path), file::readonly);
                DownloadCMap(printer_, cmap, password, nullptr);
                break;
            }
            default:
                converted(e);
        }
    }

  private:
    void converted(const DownloadEntry& e) {
        const char* password = password_.c_str();
        if (e.conversion == 2) dialog_.show(cut(s_[19] + e.cmapfile));
        std::string message;
        try {
            ConversionOutput output;
            const char* converted = output.path().c_str();
            if (e.conversion != 2) {
                convertToType42(e.fontpath.c_str(), e.encodingID, e.psname.c_str(), output.path());
                DownloadFontPrim(printer_, converted, password, numdisks_, e.destination);
                return;
            }
            convertToCID(e.fontpath.c_str(), e.cmapfile.c_str(), output.path());
            bool toMemory = false;
            if (goesToDisk(numdisks_, e.destination, toMemory)) {
                // A CIDFont becomes a printer resource file, as a CIDFont entry does.
                file font(filename(converted), file::readonly);
                DownloadCID(printer_, font, password, false, cmapPath_.c_str(), nullptr, false);
            } else {
                DownloadFontPrim(printer_, converted, password, numdisks_, e.destination);
            }
            DownloadCMapPrim(printer_, e.cmapfile.c_str(), password, numdisks_, e.destination);
            return;
        } catch (int code) {
            message = code == kNoConversionOutput ? cut(s_[16]) : formatMessage(s_[17], {code});
        } catch (const TT2T42Error& error) {
            message = formatMessage(s_[18], {error.code()});
        } catch (const CMapError& error) {
            message = formatMessage(
                s_[20], {std::string(error.message().c_str()),
                         std::string(error.file().full().c_str()), static_cast<int>(error.line())});
        } catch (const TT2CIDError& error) {
            message = formatMessage(s_[21], {error.code(), TT2CIDErrCode(error.code(), s_)});
        }
        dialog_.show(message);
        dialog_.keepOpen();
    }

    static std::string cut(const std::string& text) {
        return text.substr(0, utf8Cut(text, kMessageLimit));
    }

    TCPIPPrinter* printer_;
    const std::string& password_;
    const std::string& cmapPath_;
    int numdisks_;
    const StatusTexts& s_;
    const JavaListener& dialog_;
};

jsize arrayLength(JNIEnv* env, jobjectArray array) {
    return array != nullptr ? env->GetArrayLength(array) : 0;
}

jstring removeCIDorCMap(JNIEnv* env, jobject self, jstring printer, jstring password,
                        jobjectArray names, jobject dialog, bool cidFonts) {
    return printerNative(env, [&](std::string& result) {
        std::string pass = fromJava(env, password);
        jsize n = arrayLength(env, names);
        StatusTexts s(env, self, {1, 4, 6, 7});
        JavaListener messages(env, dialog, "setMessageNL");
        messages.show(s[1]);
        auto connection = connectPrinter(env, printer);
        for (jsize i = 0; i < n; ++i) {
            std::string name = stringElement(env, names, i);
            messages.show(s[cidFonts ? 6 : 7] + name);
            std::string path = (cidFonts ? "Resource/CIDFont/" : "Resource/CMap/") + name;
            DeleteFile(connection.get(), path.c_str(), nullptr);
            // The key is the resource name: the job quotes its key into one PostScript name,
            // so the whole path would name a resource that does not exist.
            UndefineResource(connection.get(), name.c_str(), pass.c_str(),
                             cidFonts ? "CIDFont" : "CMap", nullptr);
        }
        messages.show(s[4]);
        result += replyText(GetProperties(connection.get(), nullptr));
    });
}

}  // namespace

}  // namespace tessmer

using namespace tessmer;

extern "C" {

JNIEXPORT jstring JNICALL Java_PrinterProperties_Download(JNIEnv* env, jobject self,
                                                          jstring printer, jstring password,
                                                          jobjectArray entries, jstring cmapPath,
                                                          jobject dialog) {
    return printerNative(env, [&](std::string&) {
        std::string pass = fromJava(env, password);
        std::string searchPath = fromJava(env, cmapPath);
        jsize n = arrayLength(env, entries);
        JavaListener messages(env, dialog, "setMessageNL");
        StatusTexts s(env, self, {1,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                  19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29});
        int numdisks = intField(env, self, "numdisks");
        messages.show(s[1]);
        auto connection = connectPrinter(env, printer);
        Downloader downloader(connection.get(), pass, searchPath, numdisks, s, messages);
        for (jsize i = 0; i < n; ++i) {
            LocalRef element(env, env->GetObjectArrayElement(entries, i));
            checkJava(env);
            if (element.get() == nullptr) continue;
            downloader.entry(readEntry(env, element.get()), i, n);
        }
        // The printer's answer to the whole download tells whether it took the job.
        connection->endJob();
    });
}

JNIEXPORT jstring JNICALL Java_PrinterProperties_RemoveFonts(JNIEnv* env, jobject self,
                                                             jstring printer, jstring password,
                                                             jobjectArray fonts, jobject dialog) {
    return printerNative(env, [&](std::string& result) {
        std::string pass = fromJava(env, password);
        jsize n = arrayLength(env, fonts);
        StatusTexts s(env, self, {1, 2, 3, 8});
        JavaListener messages(env, dialog, "setMessageNL");
        messages.show(s[1]);
        auto connection = connectPrinter(env, printer);
        for (jsize i = 0; i < n; ++i) {
            LocalRef element(env, env->GetObjectArrayElement(fonts, i));
            checkJava(env);
            if (element.get() == nullptr) continue;
            int where = intField(env, element.get(), "where");
            std::string name = textField(env, element.get(), "name");
            if (where == 9) {
                messages.show(s[2] + name);
                UndefineFont(connection.get(), name.c_str(), pass.c_str(), nullptr);
            } else if (where >= 0 && where <= 8) {
                messages.show(s[3] + name);
                std::string disk = where < 8 ? std::to_string(where) : std::string();
                std::string path = "%disk" + disk + "%fonts/" + name;
                DeleteFile(connection.get(), path.c_str(), nullptr);
            }
        }
        messages.show(s[8]);
        result += replyText(GetProperties(connection.get(), nullptr));
    });
}

JNIEXPORT jstring JNICALL Java_PrinterProperties_RemoveCIDFiles(JNIEnv* env, jobject self,
                                                                jstring printer, jstring password,
                                                                jobjectArray names,
                                                                jobject dialog) {
    return removeCIDorCMap(env, self, printer, password, names, dialog, true);
}

JNIEXPORT jstring JNICALL Java_PrinterProperties_RemoveCMapFiles(JNIEnv* env, jobject self,
                                                                 jstring printer, jstring password,
                                                                 jobjectArray names,
                                                                 jobject dialog) {
    return removeCIDorCMap(env, self, printer, password, names, dialog, false);
}

}  // extern "C"
