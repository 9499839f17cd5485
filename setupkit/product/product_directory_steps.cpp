// The directory steps after a product's PostInstall: its schema and LDIF files go to the
// configuration directory. Until the directory layer is part of the kit a product that asks for
// them fails the step (logged) instead of passing silently.
#include "product_words.h"
#include "setupkit/product.h"
#include "setupkit/setup_log.h"

namespace {

int unavailable(const Product& product, const char* key) {
    if (vq::words::splitList(product.get(key)).empty()) return 0;
    setupLogMessage(FATAL, "setup", "%s: the configuration directory layer is not available", key);
    return -1;
}

}  // namespace

int Product::insertSchemaFiles(const VqString&, const NVPair*) const {
    return unavailable(*this, "UpdateSchema");
}

int Product::insertLdifFiles(const VqString&, const NVPair*) const {
    return unavailable(*this, "UpdateLdif");
}
