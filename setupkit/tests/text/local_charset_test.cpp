// The local character set: the locale table, the choice made for real locales (built with
// localedef once per run), and conversions compared with Python's codecs and iconv.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "nls.h"
#include "setupkit/charset_seam.h"
#include "setupkit/local_charset.h"
#include "vqtest/c_handle.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/hex.h"

namespace {

using vqtest::capture;
using vqtest::quote;

using Text = vqtest::CHandle<char, std::free>;

std::string take(char* text) {
    Text held(text);
    return held ? std::string(held.get()) : std::string("(null)");
}

TEST(SetupkitLocalCharset, TableLookup) {
    const struct {
        const char* locale;
        const char* charset;
    } cases[] = {
        {"C", "ISO_8859-1:1987"},
        {nullptr, "ISO_8859-1:1987"},
        {"en_US", "ISO_8859-1:1987"},
        {"en_GB", "ISO_8859-1:1987"},  // through "en", which is not in the table
        {"xx", "ISO_8859-1:1987"},
        {"ja_JP.PCK", "Shift_JIS"},
        {"JA_jp.pck", "Shift_JIS"},  // names compare without regard to case
        {"ja_JP.EUC", "Extended_UNIX_Code_Packed_Format_for_Japanese"},
        {"ja_JP.eucJP", "Extended_UNIX_Code_Packed_Format_for_Japanese"},
        {"ja_JP.UTF-8", "Extended_UNIX_Code_Packed_Format_for_Japanese"},
        {"japanese", "Extended_UNIX_Code_Packed_Format_for_Japanese"},
        {"ko_KR.eucKR", "EUC-KR"},
        {"zh_CN.GB2312", "GB2312"},
        {"zh_TW", "cns11643_1"},
        {"zh_TW.eucTW", "GB2312"},  // not the exact name: through "zh"
        {"de_DE@euro", "ISO_8859-1:1987"},
        {"iso_8859_1", "ISO_8859-1:1987"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale != nullptr ? c.locale : "(null)");
        EXPECT_EQ(take(GetCharsetFromLocale(const_cast<char*>(c.locale))), c.charset);
    }
}

TEST(SetupkitLocalCharset, AsciiTests) {
    EXPECT_EQ(isAsciiBuffer(nullptr), 1);
    EXPECT_EQ(isAsciiBuffer(reinterpret_cast<const unsigned char*>("plain ~\x7f")), 1);
    EXPECT_EQ(isAsciiBuffer(reinterpret_cast<const unsigned char*>("caf\xe9")), 0);
    EXPECT_EQ(hasHighBit(nullptr), 0);
    EXPECT_EQ(hasHighBit("plain"), 0);
    EXPECT_EQ(hasHighBit("\x80"), 1);
}

// One text in each of the table's character sets: the locale that selects it (built once per run
// by support/make_locales.sh, from the charmap and source named here), the Python codec and the
// iconv name of that set.
struct LocaleCase {
    const char* locale;
    const char* charmap;  // for localedef
    const char* source;   // for localedef
    const char* codec;    // Python
    const char* iconv;
    const char* text;  // UTF-8
};

const LocaleCase kLocales[] = {
    {"en_US.ISO8859-1", "ISO-8859-1", "en_US", "latin-1", "ISO-8859-1",
     "caf\xc3\xa9 \xc3\x85ngstr\xc3\xb6m \xc2\xbd\xc3\xbf"},
    {"ja_JP.eucJP", "EUC-JP", "ja_JP", "euc_jp", "EUC-JP",
     "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe3\x82\xab\xe3\x82\xbf\xe3\x82\xab\xe3\x83\x8a x"},
    {"ko_KR.eucKR", "EUC-KR", "ko_KR", "euc_kr", "EUC-KR",
     "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xea\xb0\x80"},
    {"zh_CN.GB2312", "GB2312", "zh_CN", "gb2312", "GB2312",
     "\xe4\xb8\xad\xe6\x96\x87 \xe7\xae\x80\xe4\xbd\x93"},
    // CNS 11643 plane 1 is what EUC-TW writes in two bytes (Python has no codec for it).
    {"zh_TW", "EUC-TW", "zh_TW", nullptr, "EUC-TW", "\xe4\xb8\xad\xe6\x96\x87 \xe7\xb9\x81"},
};

// The locales are built once per ctest run (the preparation setupkit_locales: starting localedef
// is what costs time here, and ctest runs every test in a process of its own).
class SetupkitLocaleTest : public ::testing::Test {
  protected:
    void TearDown() override {
        unsetenv("LOCPATH");
        unsetenv("LC_ALL");
        std::setlocale(LC_ALL, "C");
    }

    // The named locales of kLocales (and "en_US.UTF-8") are in the prepared folder.
    void build(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            ASSERT_TRUE(vqtest::fileExists(dir_ + "/" + name))
                << name << " was not prepared: run the test through ctest";
    }

    // Runs the conversions with the process's locale environment set to `locale` only.
    void useLocale(const char* locale) {
        setenv("LOCPATH", dir_.c_str(), 1);
        if (locale != nullptr)
            setenv("LC_ALL", locale, 1);
        else
            unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        unsetenv("LANG");
    }

    const std::string dir_ = VQ_PREPARED_SETUPKIT_LOCALES;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string unhex(const std::string& digits) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST_F(SetupkitLocaleTest, RealLocalesPickTheirSetAndConvertLikeThePeers) {
    std::vector<std::string> names = {"en_US.UTF-8"};
    for (const LocaleCase& c : kLocales) names.push_back(c.locale);
    build(names);
    const struct {
        const char* locale;
        const char* charset;
    } cases[] = {
        {"en_US.ISO8859-1", "ISO_8859-1:1987"},
        {"ja_JP.eucJP", "Extended_UNIX_Code_Packed_Format_for_Japanese"},
        {"ko_KR.eucKR", "EUC-KR"},
        {"zh_CN.GB2312", "GB2312"},
        {"zh_TW", "cns11643_1"},
        // A UTF-8 codeset makes the local set UTF-8, whatever the table says of the name.
        {"en_US.UTF-8", "UTF-8"},
        // Without any setting, and with one the system does not have: "C".
        {nullptr, "ISO_8859-1:1987"},
        {"no_SUCH.locale", "ISO_8859-1:1987"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale != nullptr ? c.locale : "(unset)");
        useLocale(c.locale);
        EXPECT_EQ(take(getLocalCharset()), c.charset);
    }
    useLocale("en_US.ISO8859-1");
    EXPECT_EQ(take(GetNormalizedLocaleName()), "en_US.ISO8859-1");
    useLocale(nullptr);
    EXPECT_EQ(take(GetNormalizedLocaleName()), "C");

    // The set's bytes for each text from iconv, and from Python where it has a codec for the set
    // (the text goes to Python in hexadecimal, so no locale can change it).
    std::string iconv, pythonArgs;
    const std::string python =
        "import sys\nfor h, codec in zip(sys.argv[1::2], sys.argv[2::2]):\n"
        "    print(bytes.fromhex(h).decode('utf-8').encode(codec).hex() if codec != '-' else '')\n";
    for (const LocaleCase& c : kLocales) {
        iconv += "printf %s " + quote(c.text) + " | iconv -f UTF-8 -t " + quote(c.iconv) +
                 " | od -An -tx1 | tr -d ' \\n'; echo; ";
        pythonArgs += " " + vqtest::hex(c.text) + " " + (c.codec != nullptr ? c.codec : "-");
    }
    const std::vector<std::string> iconvHex = lines(capture(iconv));
    const std::vector<std::string> pythonHex =
        lines(capture(VQ_PYTHON " -c " + quote(python) + pythonArgs));
    ASSERT_EQ(iconvHex.size(), std::size(kLocales));
    ASSERT_EQ(pythonHex.size(), std::size(kLocales));
    for (std::size_t i = 0; i < std::size(kLocales); ++i) {
        const LocaleCase& c = kLocales[i];
        SCOPED_TRACE(c.locale);
        const std::string& local = iconvHex[i];
        ASSERT_FALSE(local.empty());
        if (c.codec != nullptr) {
            EXPECT_EQ(local, pythonHex[i]);
        }
        useLocale(c.locale);
        EXPECT_EQ(vqtest::hex(take(localToUTF8(unhex(local).c_str()))), vqtest::hex(c.text));
        EXPECT_EQ(vqtest::hex(take(UTF8ToLocal(c.text))), local);
    }
}

TEST_F(SetupkitLocaleTest, EdgesOfConversion) {
    build({"en_US.UTF-8", "en_US.ISO8859-1"});
    useLocale(nullptr);  // "C": Latin-1
    EXPECT_EQ(take(localToUTF8("caf\xe9")), "caf\xc3\xa9");
    EXPECT_EQ(take(UTF8ToLocal("caf\xc3\xa9")), "caf\xe9");
    EXPECT_EQ(localToUTF8(nullptr), nullptr);
    EXPECT_EQ(UTF8ToLocal(nullptr), nullptr);
    EXPECT_EQ(take(localToUTF8("")), "");
    EXPECT_EQ(take(UTF8ToLocal("plain")), "plain");

    // UTF-8 locale: both directions copy, whatever the bytes.
    useLocale("en_US.UTF-8");
    EXPECT_EQ(take(localToUTF8("caf\xc3\xa9")), "caf\xc3\xa9");
    EXPECT_EQ(take(UTF8ToLocal("\xff\xfe")), "\xff\xfe");

    // The info tree's conversions go through the same layer.
    useLocale("en_US.ISO8859-1");
    Text converted(vqCharsetToUTF8("\xc5"));
    EXPECT_STREQ(converted.get(), "\xc3\x85");
    Text back(vqCharsetToLocal("\xc3\x85"));
    EXPECT_STREQ(back.get(), "\xc5");
}

// An ASCII text goes back unchanged without the conversion library: a registry the application
// set up stays. A conversion ends the library, but puts the application's lock back.
int locks = 0;
void countLock(void*) {
    ++locks;
}
void noUnlock(void*) {}

TEST_F(SetupkitLocaleTest, ConversionKeepsTheApplicationsLock) {
    useLocale(nullptr);
    MutexImplementation lock = {nullptr, countLock, noUnlock};
    ASSERT_EQ(NLS_EncInitialize(&lock, nullptr), 1);
    EXPECT_EQ(take(localToUTF8("\xe9")), "\xc3\xa9");
    ASSERT_NE(NLSMutex::fgImplementation, nullptr);
    EXPECT_EQ(NLSMutex::fgImplementation->lock, &countLock);
    locks = 0;
    { NLSMutex held; }
    EXPECT_EQ(locks, 1);
    NLS_EncTerminate();
    EXPECT_EQ(NLSMutex::fgImplementation, nullptr);
}

}  // namespace
