// What every printer native shares: the connection to port 9100 with five attempts, and the
// result text, "+" and what the body appends, or "-" and the code of the failure.
#ifndef TESSMER_JNI_PRINTER_NATIVE_H
#define TESSMER_JNI_PRINTER_NATIVE_H

#include <jni.h>

#include <memory>
#include <string>

#include "base/file.h"
#include "java_text.h"
#include "printer/tcpip_printer.h"
#include "stream/data_stream.h"

namespace tessmer {

constexpr int kPrinterPort = 9100;
constexpr int kPrinterAttempts = 5;

// The connection to the printer named by the Java string; a null name is error 2.
inline std::unique_ptr<TCPIPPrinter> connectPrinter(JNIEnv* env, jstring printer) {
    if (printer == nullptr)
        return std::make_unique<TCPIPPrinter>(nullptr, kPrinterPort, kPrinterAttempts);
    std::string name = fromJava(env, printer);
    return std::make_unique<TCPIPPrinter>(name.c_str(), kPrinterPort, kPrinterAttempts);
}

// A printer's reply, every byte of it.
inline std::string replyText(const string& reply) {
    return std::string(reply.c_str(), reply.length());
}

// Runs body(result) with result "+"; a stream error makes it "-" and its code (for a job the
// printer refused, followed directly by the printer's error text, as a reply follows "+"), a file
// error "-4" and anything else "-". A pending Java exception returns null and stays pending.
template <class Body>
jstring printerNative(JNIEnv* env, Body body) {
    try {
        std::string result = "+";
        try {
            body(result);
        } catch (const BasicDataStream::error& e) {
            result = "-" + std::to_string(e.code());
            if (e.code() == TCPIPPrinter::kJobRefused) result += replyText(e.message());
        } catch (const file::fileerror&) {
            result = "-4";
        } catch (const JavaPending&) {
            throw;
        } catch (...) {
            result = "-";
        }
        return toJava(env, result);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace tessmer

#endif
