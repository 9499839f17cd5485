// The download and removal natives of PrinterProperties: fonts of every kind sent to printer
// memory or disk (TrueType fonts converted on the way), and fonts, CIDFonts and CMaps removed.
#include <jni.h>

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

// The status texts of the class of `this`: the number of each is that of its Java field ("s1" is
// kTextConnecting).
enum StatusText : int {
    kTextConnecting = 1,              // first, before the connection is opened
    kTextRemovingFromMemory = 2,      // + the font name
    kTextRemovingFromDisk = 3,        // + the font name
    kTextResourcesRemoved = 4,        // after the last CIDFont or CMap
    kTextRemovingCIDFont = 6,         // + the resource name
    kTextRemovingCMap = 7,            // + the resource name
    kTextFontsRemoved = 8,            // after the last font
    kTextHeadType42 = 9,              // first part of an entry's message: TrueType to Type 42
    kTextEntryOfCount = 10,           // middle part with several entries: entry number and count
    kTextEntryTail = 11,              // last part of an entry's message
    kTextHeadCIDFontConversion = 12,  // TrueType to CIDFont
    kTextHeadType1 = 13,
    kTextHeadCIDFont = 14,
    kTextHeadCMap = 15,
    kTextNoConversionOutput = 16,  // shown as it stands
    kTextConversionFailed = 17,    // format: any other integer a conversion throws
    kTextType42Error = 18,         // format: a TT2T42Error code
    kTextCIDFontCMap = 19,         // + the CMap file, before a CIDFont conversion
    kTextCMapError = 20,           // format: message, file and line of a CMapError
    kTextCIDFontError = 21,        // format: a TT2CIDError code and its explanation
    kTextCIDFontErrorFirst = 22,   // explanations of the TT2CIDError codes 1 to 6: 22 to 27
    kTextCIDFontErrorOther = 28,   // explanation of any other code
    kTextCIDFontErrorNone = 29,    // explanation of code 0
    kTextFieldCount = 30,          // one more than the last field number
};

// The highest TT2CIDError code that has an explanation of its own.
constexpr int kLastExplainedCIDFontError = 6;

// Where a font to remove lives (FontInfo's `where`): 0 to 7 a numbered printer disk.
enum FontLocation : int {
    kLastNumberedDisk = 7,
    kOtherDevice = 8,
    kPrinterMemory = 9,
};

// FontInfo's `conversion` for a TrueType font: 0 and 1 make a Type 42 font, 2 a CIDFont.
enum Conversion : int {
    kConvertType42 = 0,
    kConvertType42Too = 1,
    kConvertCIDFont = 2,
};

// The status texts of the class of `this`, by number.
class StatusTexts {
  public:
    StatusTexts(JNIEnv* env, jobject self, const std::vector<int>& numbers) {
        for (int n : numbers) texts_[n] = statusText(env, self, ("s" + std::to_string(n)).c_str());
    }
    const std::string& operator[](int n) const { return texts_[n]; }

  private:
    std::string texts_[kTextFieldCount];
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
            return kTextHeadType1;
        case kFontCIDFont:
            return kTextHeadCIDFont;
        case kFontCMap:
            return kTextHeadCMap;
        case kFontTrueType:
            if (e.conversion == kConvertType42 || e.conversion == kConvertType42Too)
                return kTextHeadType42;
            if (e.conversion == kConvertCIDFont) return kTextHeadCIDFontConversion;
            return -1;
        default:
            return -1;
    }
}

// The explanation of a CIDFont conversion error: kTextCIDFontErrorNone for 0, from
// kTextCIDFontErrorFirst on for 1 to kLastExplainedCIDFontError, else kTextCIDFontErrorOther.
const std::string& TT2CIDErrCode(int code, const StatusTexts& s) {
    if (code == 0) return s[kTextCIDFontErrorNone];
    if (code >= 1 && code <= kLastExplainedCIDFontError)
        return s[kTextCIDFontErrorFirst + code - 1];
    return s[kTextCIDFontErrorOther];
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
        std::string format =
            s_[head] + (n > 1 ? s_[kTextEntryOfCount] : std::string()) + s_[kTextEntryTail];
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
        if (e.conversion == kConvertCIDFont) dialog_.show(cut(s_[kTextCIDFontCMap] + e.cmapfile));
        std::string message;
        try {
            ConversionOutput output;
            const char* converted = output.path().c_str();
            if (e.conversion != kConvertCIDFont) {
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
            message = code == kNoConversionOutput
                          ? cut(s_[kTextNoConversionOutput])
                          : formatMessage(s_[kTextConversionFailed], {code});
        } catch (const TT2T42Error& error) {
            message = formatMessage(s_[kTextType42Error], {error.code()});
        } catch (const CMapError& error) {
            message = formatMessage(s_[kTextCMapError], {std::string(error.message().c_str()),
                                                         std::string(error.file().full().c_str()),
                                                         static_cast<int>(error.line())});
        } catch (const TT2CIDError& error) {
            message = formatMessage(s_[kTextCIDFontError],
                                    {error.code(), TT2CIDErrCode(error.code(), s_)});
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
        StatusTexts s(
            env, self,
            {kTextConnecting, kTextResourcesRemoved, kTextRemovingCIDFont, kTextRemovingCMap});
        JavaListener messages(env, dialog, "setMessageNL");
        messages.show(s[kTextConnecting]);
        auto connection = connectPrinter(env, printer);
        for (jsize i = 0; i < n; ++i) {
            std::string name = stringElement(env, names, i);
            messages.show(s[cidFonts ? kTextRemovingCIDFont : kTextRemovingCMap] + name);
            std::string path = (cidFonts ? "Resource/CIDFont/" : "Resource/CMap/") + name;
            DeleteFile(connection.get(), path.c_str(), nullptr);
            // The key is the resource name: the job quotes its key into one PostScript name,
            // so the whole path would name a resource that does not exist.
            UndefineResource(connection.get(), name.c_str(), pass.c_str(),
                             cidFonts ? "CIDFont" : "CMap", nullptr);
        }
        messages.show(s[kTextResourcesRemoved]);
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
        std::vector<int> texts{kTextConnecting};  // and every text from the first entry head on
        for (int n = kTextHeadType42; n < kTextFieldCount; ++n) texts.push_back(n);
        StatusTexts s(env, self, texts);
        int numdisks = intField(env, self, "numdisks");
        messages.show(s[kTextConnecting]);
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
        StatusTexts s(
            env, self,
            {kTextConnecting, kTextRemovingFromMemory, kTextRemovingFromDisk, kTextFontsRemoved});
        JavaListener messages(env, dialog, "setMessageNL");
        messages.show(s[kTextConnecting]);
        auto connection = connectPrinter(env, printer);
        for (jsize i = 0; i < n; ++i) {
            LocalRef element(env, env->GetObjectArrayElement(fonts, i));
            checkJava(env);
            if (element.get() == nullptr) continue;
            int where = intField(env, element.get(), "where");
            std::string name = textField(env, element.get(), "name");
            if (where == kPrinterMemory) {
                messages.show(s[kTextRemovingFromMemory] + name);
                UndefineFont(connection.get(), name.c_str(), pass.c_str(), nullptr);
            } else if (where >= 0 && where <= kOtherDevice) {
                messages.show(s[kTextRemovingFromDisk] + name);
                std::string disk =
                    where <= kLastNumberedDisk ? std::to_string(where) : std::string();
                std::string path = "%disk" + disk + "%fonts/" + name;
                DeleteFile(connection.get(), path.c_str(), nullptr);
            }
        }
        messages.show(s[kTextFontsRemoved]);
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
