// Compiled by the layering check: code of the text area sees the text headers, never those of an
// area it does not name (products here).
#include "setupkit/vq_string.h"
#ifdef VQ_LAYERING_REACH
#include "setupkit/product.h"
#endif

int vqLayeringCheckSetupkit() {
    return VqString("text").length() == 4 ? 0 : 1;
}
