// The string tables of the servlet layer: text values on the permanent heap, and web
// applications by context path.
#include "c_web_app.h"
#include "vqapi.h"

CStringHash::CStringHash(unsigned long buckets) : SimpleStringHash(buckets) {}

CStringHash::~CStringHash() {
    removeAll();
}

void CStringHash::datadelete(void* data) {
    if (data != nullptr) INTsystem_free(data);
}

int CStringHash::insertCopy(const char* key, const char* value) {
    if (key == nullptr || value == nullptr || lookup(key) != nullptr) return 0;
    char* copy = INTsystem_strdup(value);
    if (copy == nullptr) return 0;
    if (insert(key, copy) != 1) {
        INTsystem_free(copy);
        return 0;
    }
    return 1;
}

CWebAppHash::CWebAppHash(unsigned long buckets) : SimpleStringHash(buckets) {}

CWebAppHash::~CWebAppHash() {
    removeAll();
}

void CWebAppHash::datadelete(void* data) {
    delete static_cast<CWebApp*>(data);
}
